/*
 * Loads and saves the application's settings as a JSON object in the user's config file, layering
 * them as built-in defaults, then the file's values, then environment variables. load first seeds
 * a default file when none exists, reads it back, and applies each known key only when its value
 * has the expected type. update rewrites the file by merging a map of changes into whatever object
 * is already stored there. Every write creates the private config directory first and goes through
 * the atomic file helper.
 */
#include "app/AppConfig.h"

#include "persona/MascotCharacter.h"
#include "support/AtomicFile.h"
#include "support/JsonWriter.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>

namespace kiroa {
namespace {

// An absent value and an empty string both count as false.
bool isNonEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// The value of `key` when it is a non-empty string.
std::optional<QString> nonEmptyString(const QJsonObject& object, QStringView key) {
    const QJsonValue value = object.value(key);
    // Numbers, booleans, null and "" all give nullopt, so a key written as an empty string in the
    // file leaves the earlier value in place.
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

void writeConfigFile(const AppPaths& paths, const QJsonObject& object) {
    // The directory is made before the write so the first save also works when the config
    // directory does not exist yet.
    makePrivateDirectory(paths.configDir());
    (void)writeFileAtomically(paths.configFile(), writeJson(object, JsonStyle::Pretty));
}

void writeDefaultFile(const AppPaths& paths) {
    makePrivateDirectory(paths.configDir());
    // Only seeds a file when none exists; an existing file is never overwritten here, even one
    // that fails to parse.
    if (QFile::exists(paths.configFile()))
        return;
    writeConfigFile(paths,
                    QJsonObject{
                        {QStringLiteral("gateway_base_url"), AppConfig::defaultGatewayBaseURL()},
                        {QStringLiteral("gateway_token"), QString()},
                        {QStringLiteral("persona_name"), QStringLiteral("キロア")},
                        {QStringLiteral("mascot_height"), 200},
                        {QStringLiteral("voice_hotkey"), QStringLiteral("rightCommand")},
                    });
}

std::optional<QJsonObject> readConfigObject(const AppPaths& paths) {
    QFile file(paths.configFile());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // Gives nullopt when the file cannot be opened, is not valid JSON, or holds an array or scalar
    // at the top instead of an object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

void applyFile(AppConfig& config, const QJsonObject& file, const AppPaths& paths) {
    if (auto value = nonEmptyString(file, u"openai_api_key"))
        config.apiKey = value;
    if (auto value = nonEmptyString(file, u"gateway_base_url"))
        config.gatewayBaseURL = value;
    if (auto value = nonEmptyString(file, u"gateway_token"))
        config.gatewayToken = value;
    // Picking a character also resets the persona name to that character's default; persona_name
    // is read afterwards, so an explicit name in the file still wins.
    if (auto value = nonEmptyString(file, u"character")) {
        config.characterID = *value;
        config.personaName = MascotCharacter::find(*value).defaultName;
    }
    if (auto value = nonEmptyString(file, u"persona_name"))
        config.personaName = *value;
    if (auto value = nonEmptyString(file, u"persona_prompt"))
        config.personaPrompt = value;
    // Any JSON number is taken, zero or negative included; a height written as a string is
    // ignored.
    if (const QJsonValue height = file.value(u"mascot_height"); height.isDouble()) {
        config.mascotHeight = height.toDouble();
    }
    // Unlike most keys, an empty string is accepted here and replaces the default.
    if (const QJsonValue hotkey = file.value(u"voice_hotkey"); hotkey.isString()) {
        config.voiceHotkey = hotkey.toString();
    }
    if (auto value = nonEmptyString(file, u"voice_hints"))
        config.voiceHints = value;
    // A leading tilde is expanded against the home folder before the path is stored.
    if (auto value = nonEmptyString(file, u"output_dir"))
        config.outputDir = paths.expandTilde(*value);
    // Only a JSON boolean counts; the string "true" leaves the setting unchanged.
    if (const QJsonValue allow = file.value(u"allow_local_fetch"); allow.isBool())
        config.allowLocalFetch = allow.toBool();
}

}  // namespace

QString AppConfig::defaultGatewayBaseURL() {
    return QStringLiteral("https://gateway.kiroa.invalid/v1");
}

AppConfig AppConfig::load(const AppPaths& paths) {
    writeDefaultFile(paths);

    AppConfig config;
    // Default output folder, used when the file has no non-empty output_dir.
    config.outputDir = paths.home + QStringLiteral("/Kiroa");
    if (const auto file = readConfigObject(paths))
        applyFile(config, *file, paths);

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The environment only fills in a missing API key: a key in the file wins over OPENAI_API_KEY.
    if (!config.apiKey) {
        const QString key = environment.value(QStringLiteral("OPENAI_API_KEY"));
        if (!key.isEmpty())
            config.apiKey = key;
    }
    // The gateway URL works the other way round: a non-empty environment value overrides the
    // file's.
    const QString baseURL = environment.value(QStringLiteral("KIROA_GATEWAY_BASE_URL"));
    if (!baseURL.isEmpty())
        config.gatewayBaseURL = baseURL;
    return config;
}

void AppConfig::update(const QMap<QString, QVariant>& values, const AppPaths& paths) {
    // A missing or unreadable file starts from an empty object, so only the given keys are
    // written; otherwise keys absent from `values` keep their stored values.
    QJsonObject object = readConfigObject(paths).value_or(QJsonObject());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // An invalid QVariant deletes its key; any other value is converted with
        // QJsonValue::fromVariant and replaces the stored one.
        if (it.value().isValid()) {
            object.insert(it.key(), QJsonValue::fromVariant(it.value()));
        } else {
            object.remove(it.key());
        }
    }
    writeConfigFile(paths, object);
}

bool AppConfig::hasCredentials() const {
    // A gateway URL and token together, or an API key alone, suffice; a token without a URL does
    // not.
    return (isNonEmpty(gatewayBaseURL) && isNonEmpty(gatewayToken)) || isNonEmpty(apiKey);
}

}  // namespace kiroa
