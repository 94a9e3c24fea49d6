// The configuration file as the user (or anything else) left it, read at start and rewritten by
// the settings window.
#include "FuzzInput.h"

#include "config/AppConfig.h"
#include "support/JsonFile.h"
#include "support/TempHome.h"
#include "voice/VoiceHotkey.h"

#include <QVariant>

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input = fuzz::bytesOf(data, size);
    const test::TempHome home;
    home.write(QStringLiteral(".config/kiroa/config.json"), input);

    // Loading must succeed on any bytes. The bound allows each string setting the home path and 64
    // more characters beyond the file's own size.
    const AppConfig config = AppConfig::load(home.paths());
    const qsizetype bound = input.size() + home.path().size() + 64;
    const QString personaName = config.personaName.value_or(QString());
    // personaName is copied into a local so that all four strings can be checked through the same
    // pointer list.
    for (const QString* text :
         {&config.characterID, &personaName, &config.voiceHotkey, &config.outputDir}) {
        fuzz::check(text->size() <= bound, "a setting is longer than the file", *text);
    }
    (void)config.hasCredentials();
    (void)VoiceHotkey::parse(config.voiceHotkey);

    // Whatever the file held, an update of mascot_height must be read back as 240.
    AppConfig::update({{QStringLiteral("mascot_height"), QVariant(240.0)}}, home.paths());
    fuzz::check(AppConfig::load(home.paths()).mascotHeight == 240.0, "an update is not read back");
    // When the input is not a JSON object, loading must report a problem, and the update must
    // leave the original bytes in exactly one ".unreadable-" copy beside the file.
    if (!parseJsonObject(input)) {
        fuzz::check(config.fileProblem.has_value(), "an unreadable file is not reported");
        fuzz::check(
            fuzz::keptBeside(home.path(QStringLiteral(".config/kiroa/config.json"))) == input,
            "an unreadable file was not kept before the update replaced it");
    }
    return 0;
}
