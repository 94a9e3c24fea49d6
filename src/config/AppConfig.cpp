/*
 * Builds AppConfig from the JSON file and the environment, and rewrites that file on update.
 * Loading makes sure a template exists, starts from the struct defaults plus an output folder
 * under home, and overlays each key whose value has the expected type. An unreadable file or
 * mismatched types end up in fileProblem. OPENAI_API_KEY fills a missing key and
 * KIROA_GATEWAY_BASE_URL overrides the gateway. Updating goes through StateFile, so an unparsable
 * file is set aside before the new one is written.
 */
#include "config/AppConfig.h"

#include "support/AtomicFile.h"
#include "support/Clock.h"
#include "support/JsonFile.h"
#include "support/JsonWriter.h"
#include "support/StateFile.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QProcessEnvironment>

#include <array>
#include <utility>

namespace kiroa {
namespace {

bool isNonEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// The value of `key` when it is a non-empty string.
std::optional<QString> nonEmptyString(const QJsonObject& object, QStringView key) {
    const QJsonValue value = object.value(key);
    if (!value.isString() || value.toString().isEmpty())
        return std::nullopt;
    return value.toString();
}

void writeDefaultFile(const AppPaths& paths) {
    // The directory comes first so the atomic write has somewhere to put its file.
    makePrivateDirectory(paths.configDir());
    // A dangling link counts as a file: writing through it would create its target.
    const QFileInfo existing(paths.configFile());
    if (existing.exists() || existing.isSymLink())
        return;
    // The empty gateway_token is skipped by nonEmptyString on load, so a fresh template leaves
    // gatewayToken unset and hasCredentials false until the user fills it in.
    const QJsonObject object{
        {QStringLiteral("gateway_base_url"), AppConfig::defaultGatewayBaseURL()},
        {QStringLiteral("gateway_token"), QString()},
        {QStringLiteral("persona_name"), QStringLiteral("キロア")},
        {QStringLiteral("mascot_height"), 200},
        {QStringLiteral("voice_hotkey"), QStringLiteral("rightCommand")},
    };
    (void)writeFileAtomically(paths.configFile(), writeJson(object, JsonStyle::Pretty));
}

QString unreadableText(const AppPaths& paths) {
    return QStringLiteral("設定ファイルを読み込めませんでした: ") + paths.configFile();
}

// The keys of the file this record reads, with the JSON type each must have.
const std::array<std::pair<QStringView, QJsonValue::Type>, 11> knownKeys = {{
    {u"openai_api_key", QJsonValue::String},
    {u"gateway_base_url", QJsonValue::String},
    {u"gateway_token", QJsonValue::String},
    {u"character", QJsonValue::String},
    {u"persona_name", QJsonValue::String},
    {u"persona_prompt", QJsonValue::String},
    {u"mascot_height", QJsonValue::Double},
    {u"voice_hotkey", QJsonValue::String},
    {u"voice_hints", QJsonValue::String},
    {u"output_dir", QJsonValue::String},
    {u"allow_local_fetch", QJsonValue::Bool},
}};

// What is wrong with a file that parsed: the known keys whose value has another type.
std::optional<QString> wrongTypes(const QJsonObject& file, const AppPaths& paths) {
    QStringList keys;
    for (const auto& [key, type] : knownKeys) {
        const QJsonValue value = file.value(key);
        // A missing key is undefined and passes, but an explicit null has type Null and is
        // reported; for example {"mascot_height": "200"} lists mascot_height.
        if (!value.isUndefined() && value.type() != type)
            keys.append(key.toString());
    }
    if (keys.isEmpty())
        return std::nullopt;
    return unreadableText(paths) + QStringLiteral("（型が正しくない項目: ") +
           keys.join(QStringLiteral(", ")) + QStringLiteral("）");
}

void applyFile(AppConfig& config, const QJsonObject& file, const AppPaths& paths) {
    if (auto value = nonEmptyString(file, u"openai_api_key"))
        config.apiKey = value;
    if (auto value = nonEmptyString(file, u"gateway_base_url"))
        config.gatewayBaseURL = value;
    if (auto value = nonEmptyString(file, u"gateway_token"))
        config.gatewayToken = value;
    if (auto value = nonEmptyString(file, u"character"))
        config.characterID = *value;
    if (auto value = nonEmptyString(file, u"persona_name"))
        config.personaName = *value;
    if (auto value = nonEmptyString(file, u"persona_prompt"))
        config.personaPrompt = value;
    if (const QJsonValue height = file.value(u"mascot_height"); height.isDouble()) {
        config.mascotHeight = height.toDouble();
    }
    // Unlike the other strings, an empty voice_hotkey is taken as written instead of falling back
    // to the default.
    if (const QJsonValue hotkey = file.value(u"voice_hotkey"); hotkey.isString()) {
        config.voiceHotkey = hotkey.toString();
    }
    if (auto value = nonEmptyString(file, u"voice_hints"))
        config.voiceHints = value;
    if (auto value = nonEmptyString(file, u"output_dir"))
        config.outputDir = paths.expandTilde(*value);
    // Routing is replaced from the file even when neither key is present, which yields empty maps.
    config.routing = RoutingSettings::fromFile(file);
    if (const QJsonValue allow = file.value(u"allow_local_fetch"); allow.isBool())
        config.allowLocalFetch = allow.toBool();
    // Values of the right type are already applied at this point; only the wrongly typed keys keep
    // their defaults alongside the problem text.
    config.fileProblem = wrongTypes(file, paths);
}

}  // namespace

QString AppConfig::defaultGatewayBaseURL() {
    return QStringLiteral("https://gateway.kiroa.invalid/v1");
}

AppConfig AppConfig::load(const AppPaths& paths) {
    writeDefaultFile(paths);

    AppConfig config;
    // This is overwritten by a non-empty output_dir in the file, with its tilde expanded.
    config.outputDir = paths.home + QStringLiteral("/Kiroa");
    const StateFileContent content = readStateFile(paths.configFile());
    // Only a missing file means "no problem"; any other status that is not a successful read, or
    // bytes that are not a JSON object, count as unreadable.
    if (content.status != StateFileContent::Status::missing) {
        const std::optional<QJsonObject> file = content.status == StateFileContent::Status::read
                                                    ? parseJsonObject(content.bytes)
                                                    : std::nullopt;
        if (file)
            applyFile(config, *file, paths);
        else
            config.fileProblem = unreadableText(paths);
    }

    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The file's key wins over OPENAI_API_KEY, while KIROA_GATEWAY_BASE_URL wins over the file's
    // gateway_base_url.
    if (!config.apiKey) {
        const QString key = environment.value(QStringLiteral("OPENAI_API_KEY"));
        if (!key.isEmpty())
            config.apiKey = key;
    }
    const QString baseURL = environment.value(QStringLiteral("KIROA_GATEWAY_BASE_URL"));
    if (!baseURL.isEmpty())
        config.gatewayBaseURL = baseURL;
    return config;
}

bool AppConfig::update(const QMap<QString, QVariant>& values, const AppPaths& paths) {
    StateFile file(paths.configFile(), Clock::system());
    QJsonObject object;
    // With nothing read, the merge starts from an empty object, so only the given values end up in
    // the file.
    if (const std::optional<QByteArray> bytes = file.read()) {
        if (std::optional<QJsonObject> parsed = parseJsonObject(*bytes))
            object = std::move(*parsed);
        else
            file.markUnreadable();
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().isValid()) {
            object.insert(it.key(), QJsonValue::fromVariant(it.value()));
        } else {
            object.remove(it.key());
        }
    }
    makePrivateDirectory(paths.configDir());
    return file.write(writeJson(object, JsonStyle::Pretty));
}

bool AppConfig::hasCredentials() const {
    // A gateway counts only with both a URL and a token; a URL alone is not enough.
    return (isNonEmpty(gatewayBaseURL) && isNonEmpty(gatewayToken)) || isNonEmpty(apiKey) ||
           routing.routesAnyRole();
}

}  // namespace kiroa
