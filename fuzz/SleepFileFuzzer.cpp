// "sleep.json": the state of the sleep cycle, read at every start.
#include "FuzzInput.h"

#include "persona/SleepManager.h"
#include "support/FakeClock.h"
#include "support/TempHome.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const test::TempHome home;
    home.write(QStringLiteral(".config/kiroa/sleep.json"), input);
    test::FakeClock clock;

    SleepManager manager(home.paths(), clock);
    (void)manager.shouldOfferSleep(4000);
    // A second manager on the same home stands in for a restart and must hold the same state as
    // the first.
    const SleepManager again(home.paths(), clock);
    fuzz::check(again.state() == manager.state(), "the sleep state does not survive a restart");
    return 0;
}
