// "persona.json": what the mascot knows about the user.
#include "FuzzInput.h"

#include "persona/PersonaData.h"
#include "persona/PersonaStore.h"
#include "support/FakeClock.h"
#include "support/FakeRandom.h"
#include "support/TempHome.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);

    const PartialRecord<PersonaData> decoded = decodePersona(input);
    // Whatever was salvaged from arbitrary input is encoded and decoded again; the result must be
    // a complete record with the same data, so the encoder writes only what the decoder reads back
    // whole.
    const PartialRecord<PersonaData> again = decodePersona(encodePersona(decoded.value));
    fuzz::check(again.complete && again.value == decoded.value,
                "a persona does not survive being written");

    const test::TempHome home;
    home.write(QStringLiteral(".config/kiroa/persona.json"), input);
    test::FakeClock clock;
    test::FakeRandom random;
    PersonaStore store(home.paths(), clock, random);
    if (const std::optional<QString> block = store.promptBlock()) {
        // Allows each input byte to widen to two characters, plus a fixed 1000 for the block's own
        // wording.
        fuzz::check(block->size() <= 2 * input.size() + 1000,
                    "the prompt block is out of proportion to the file", *block);
    }
    // The check below expects adding a dream to have written the file, so a second store reading
    // it must hold the same data.
    store.addDream(QStringLiteral("夢"));
    PersonaStore reloaded(home.paths(), clock, random);
    fuzz::check(reloaded.data() == store.data(), "a saved persona is not read back");
    // An input that decoded only in part must be kept beside the persona file, byte for byte.
    if (!decoded.complete) {
        fuzz::check(
            fuzz::keptBeside(home.path(QStringLiteral(".config/kiroa/persona.json"))) == input,
            "a persona that could not be read whole was not kept");
    }
    return 0;
}
