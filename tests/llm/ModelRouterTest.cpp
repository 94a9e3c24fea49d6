/*
 * Tests how ModelRouter turns an AppConfig into an LLMEndpoint per ModelRole, plus a readable
 * routing table. Without routing entries, every role goes to the gateway under its own role name.
 * Routing entries can send a role to a named connection with its own model, or switch it off. The
 * tests also cover availability, reconfiguration replacing the table, concurrent configure and
 * endpoint calls never producing a half-updated endpoint, and shared() returning one instance.
 */
#include "config/AppConfig.h"
#include "llm/ModelRouter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kiroa {
namespace {

// A config with only the gateway fields set; nullopt leaves a field unset.
AppConfig gatewayConfig(std::optional<QString> baseURL, std::optional<QString> token) {
    AppConfig config;
    config.gatewayBaseURL = std::move(baseURL);
    config.gatewayToken = std::move(token);
    return config;
}

TEST(ModelRouter, UnconfiguredRouterGivesEmptyAddressAndKey) {
    // Even before configure, a role resolves to the gateway: empty address and key, the role name
    // as model, and isGateway true.
    const ModelRouter router;
    const LLMEndpoint endpoint = router.endpoint(ModelRole::light);
    EXPECT_EQ(endpoint, (LLMEndpoint{QString(), QString(), QStringLiteral("light"), true}));
}

TEST(ModelRouter, EveryRoleGoesToTheGatewayUnderItsOwnName) {
    ModelRouter router;
    router.configure(
        gatewayConfig(QStringLiteral("https://gw.example.invalid/v1/"), QStringLiteral("tok")));
    const QStringList names = {QStringLiteral("light"), QStringLiteral("heavy"),
                               QStringLiteral("search"), QStringLiteral("transcribe"),
                               QStringLiteral("image")};
    // allModelRoles must list light, heavy, search, transcribe and image in this order for index i
    // to match names[i].
    for (int i = 0; i < 5; ++i) {
        const LLMEndpoint endpoint = router.endpoint(allModelRoles[i]);
        EXPECT_EQ(endpoint.model, names[i]);
        // Used exactly as configured, trailing slash included.
        EXPECT_EQ(endpoint.baseURL, QStringLiteral("https://gw.example.invalid/v1/"));
        EXPECT_EQ(endpoint.apiKey, QStringLiteral("tok"));
        EXPECT_TRUE(endpoint.isGateway);
    }
    // One pair per role, in role order: the label, then "gateway " followed by the model name.
    const auto table = router.routingTable();
    ASSERT_EQ(table.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table[i].first, names[i]);
        EXPECT_EQ(table[i].second, QStringLiteral("gateway ") + names[i]);
    }
}

TEST(ModelRouter, ConfigurationWithoutTokenGivesEmptyKey) {
    ModelRouter router;
    // A missing token yields an empty key on every role rather than an error.
    router.configure(gatewayConfig(QStringLiteral("https://gw.example.invalid/v1"), std::nullopt));
    for (ModelRole role : allModelRoles)
        EXPECT_TRUE(router.endpoint(role).apiKey.isEmpty());
}

// light → a local server without a credential, heavy and search → a cloud service with one,
// image off, transcribe without an entry (the gateway).
AppConfig mixedConfig() {
    // Two named connections; the local one has no credential. Role entries refer to a connection
    // by its name, and the leading true on image switches it off, as the expectations below show.
    AppConfig config = gatewayConfig(QStringLiteral("https://gw.example.invalid/v1"),
                                     QStringLiteral("gateway-token"));
    config.routing.connections = {
        {QStringLiteral("local"), {QStringLiteral("http://127.0.0.1:11434/v1"), std::nullopt}},
        {QStringLiteral("openai"),
         {QStringLiteral("https://api.openai.com/v1"), QStringLiteral("sk-cloud")}},
    };
    config.routing.roles = {
        {QStringLiteral("light"), {false, QStringLiteral("local"), QStringLiteral("qwen2.5:7b")}},
        {QStringLiteral("heavy"), {false, QStringLiteral("openai"), QStringLiteral("gpt-4.1")}},
        {QStringLiteral("search"),
         {false, QStringLiteral("openai"), QStringLiteral("gpt-4.1-mini")}},
        {QStringLiteral("image"), {true, QString(), QString()}},
    };
    return config;
}

TEST(ModelRouter, RolesGoWhereTheConfigurationRoutesThem) {
    ModelRouter router;
    router.configure(mixedConfig());
    struct Case {
        ModelRole role;
        LLMEndpoint expected;
        bool available;
    };
    // Endpoint fields in order: URL, key, model, gateway flag, an optional left empty, and the
    // switched-off flag. Transcribe has no entry, so it falls back to the gateway under its role
    // name. Image keeps its role name but loses its address and key and is unavailable.
    const Case cases[] = {
        {ModelRole::light,
         {QStringLiteral("http://127.0.0.1:11434/v1"), QString(), QStringLiteral("qwen2.5:7b"),
          false, std::nullopt, false},
         true},
        {ModelRole::heavy,
         {QStringLiteral("https://api.openai.com/v1"), QStringLiteral("sk-cloud"),
          QStringLiteral("gpt-4.1"), false, std::nullopt, false},
         true},
        {ModelRole::search,
         {QStringLiteral("https://api.openai.com/v1"), QStringLiteral("sk-cloud"),
          QStringLiteral("gpt-4.1-mini"), false, std::nullopt, false},
         true},
        {ModelRole::transcribe,
         {QStringLiteral("https://gw.example.invalid/v1"), QStringLiteral("gateway-token"),
          QStringLiteral("transcribe"), true, std::nullopt, false},
         true},
        {ModelRole::image,
         {QString(), QString(), QStringLiteral("image"), false, std::nullopt, true},
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(router.endpoint(c.role), c.expected) << modelRoleName(c.role).toStdString();
        EXPECT_EQ(router.isAvailable(c.role), c.available) << modelRoleName(c.role).toStdString();
    }
    const auto table = router.routingTable();
    // Each description gives the host of the connection URL and the model, "gateway" plus the
    // model, or "off". The loop after it checks that the cloud key never appears.
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("light"), QStringLiteral("127.0.0.1 qwen2.5:7b")},
        {QStringLiteral("heavy"), QStringLiteral("api.openai.com gpt-4.1")},
        {QStringLiteral("search"), QStringLiteral("api.openai.com gpt-4.1-mini")},
        {QStringLiteral("transcribe"), QStringLiteral("gateway transcribe")},
        {QStringLiteral("image"), QStringLiteral("off")},
    };
    EXPECT_EQ(table, expected);
    for (const auto& [label, description] : table)
        EXPECT_FALSE(description.contains(u"sk-cloud"));
}

TEST(ModelRouter, ARoleNamingAMissingConnectionIsOffAndTheGatewayNeedsItsToken) {
    // Removes both the gateway token and the "openai" connection that heavy and search name.
    AppConfig config = mixedConfig();
    config.gatewayToken.reset();
    config.routing.connections.remove(QStringLiteral("openai"));
    ModelRouter router;
    router.configure(config);
    // A role naming a missing connection is switched off rather than falling back to the gateway.
    EXPECT_TRUE(router.endpoint(ModelRole::heavy).switchedOff);
    EXPECT_FALSE(router.isAvailable(ModelRole::heavy));
    // The gateway without its token cannot be used; the local server needs none.
    EXPECT_FALSE(router.isAvailable(ModelRole::transcribe));
    EXPECT_TRUE(router.isAvailable(ModelRole::light));

    // Configured again, the next request goes by the new table.
    router.configure(mixedConfig());
    EXPECT_EQ(router.endpoint(ModelRole::heavy).model, QStringLiteral("gpt-4.1"));
}

TEST(ModelRouter, ConcurrentConfigureAndReadNeverMixTwoConfigurations) {
    // Thread 0 alternates between the two configs 2000 times while three readers each fetch
    // heavy's endpoint 2000 times. Every endpoint must pair a.invalid with token-a or b.invalid
    // with token-b; any other pairing sets mixed.
    ModelRouter router;
    const AppConfig first =
        gatewayConfig(QStringLiteral("https://a.invalid/v1"), QStringLiteral("token-a"));
    const AppConfig second =
        gatewayConfig(QStringLiteral("https://b.invalid/v1"), QStringLiteral("token-b"));
    router.configure(first);
    // Atomic because the three reader threads may set it at the same time.
    std::atomic<bool> mixed = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop variable changes. The by-reference captures stay valid
        // because every thread is joined before this scope ends.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (t == 0) {
                    router.configure(i % 2 ? first : second);
                } else {
                    const LLMEndpoint e = router.endpoint(ModelRole::heavy);
                    const bool isA =
                        e.baseURL.contains(u"a.invalid") && e.apiKey == QLatin1String("token-a");
                    const bool isB =
                        e.baseURL.contains(u"b.invalid") && e.apiKey == QLatin1String("token-b");
                    if (!isA && !isB)
                        mixed = true;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(mixed);
}

TEST(ModelRouter, SharedInstanceIsOne) {
    // Two calls must return the address of one and the same object.
    EXPECT_EQ(&ModelRouter::shared(), &ModelRouter::shared());
}

}  // namespace
}  // namespace kiroa
