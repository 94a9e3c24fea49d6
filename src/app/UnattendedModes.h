#pragma once

namespace kiroa {

struct AppConfig;

// True when the environment variable is set, even to an empty text.
bool environmentHas(const char* name);

// "KIROA_MODELS": the routing table, one "label -> description" line per role, on standard error.
void printRoutingTable();

}  // namespace kiroa
