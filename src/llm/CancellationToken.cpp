/*
 * Sets the flag once and signals it; throwIfCancelled turns a set flag into a cancelled
 * TransportError.
 */
#include "llm/CancellationToken.h"

#include "llm/ClientErrors.h"

namespace kiroa {

void CancellationToken::cancel() {
    if (cancelledFlag)
        return;
    cancelledFlag = true;
    emit cancelled();
}

void CancellationToken::throwIfCancelled() const {
    if (cancelledFlag)
        throw TransportError(TransportError::Kind::cancelled);
}

}  // namespace kiroa
