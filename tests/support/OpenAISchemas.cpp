/*
 * Validates recorded HTTP requests by writing them as JSON into a python3 child that runs
 * jsonschema's Draft 2020-12 validator. schemaFor picks a schema name from the end of the request
 * path, and formObject turns multipart parts into a flat object. problem returns the first error
 * in text order, or a message when the path, the method or the process fails. available checks
 * beforehand that the schema folder exists and that jsonschema can be imported.
 */
#include "support/OpenAISchemas.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>

namespace kiroa::test {
namespace {

const QString schemaDir = QStringLiteral(OPENAI_SCHEMA_DIR);

// Reads the schema name and the instance from standard input, prints the first error.
const char* const validator = R"(
import json, sys, pathlib
import jsonschema
name = sys.argv[2]
schema = json.loads(pathlib.Path(sys.argv[1], name + ".schema.json").read_text())
instance = json.load(sys.stdin)
errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(instance), key=str)
if errors:
    print(errors[0].message, list(errors[0].absolute_path))
    sys.exit(1)
)";

// Matching on the suffix lets any base path come before the endpoint; an empty result makes
// problem complain.
QString schemaFor(const QString& path) {
    if (path.endsWith(u"/chat/completions"))
        return QStringLiteral("CreateChatCompletionRequest");
    if (path.endsWith(u"/responses"))
        return QStringLiteral("CreateResponse");
    if (path.endsWith(u"/images/generations"))
        return QStringLiteral("CreateImageRequest");
    if (path.endsWith(u"/audio/transcriptions"))
        return QStringLiteral("CreateTranscriptionRequest");
    return {};
}

// A multipart form as the JSON object its schema describes; the file as a string.
QJsonObject formObject(const RecordedRequest& request) {
    QJsonObject object;
    for (const MultipartPart& part : request.parts) {
        // A part with a filename becomes the text "<binary>", so file bytes never enter the JSON;
        // every other part becomes a string, even when it holds a number.
        object.insert(part.name, part.filename.isEmpty() ? QString::fromUtf8(part.content)
                                                         : QStringLiteral("<binary>"));
    }
    return object;
}

}  // namespace

bool OpenAISchemas::available() {
    if (!QFile::exists(schemaDir + QStringLiteral("/CreateChatCompletionRequest.schema.json")))
        return false;
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QStringLiteral("import jsonschema")});
    // Waits up to 30 seconds; a timeout, a crash or a failed import all count as unavailable.
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

std::optional<QString> OpenAISchemas::problem(const RecordedRequest& request) {
    const QString schema = schemaFor(request.path);
    if (schema.isEmpty() || request.method != QLatin1String("POST"))
        return QStringLiteral("no request schema for ") + request.method + u' ' + request.path;
    const QJsonObject instance =
        request.parts.isEmpty() ? request.json.value_or(QJsonObject()) : formObject(request);
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(validator), schemaDir, schema});
    python.write(QJsonDocument(instance).toJson(QJsonDocument::Compact));
    python.closeWriteChannel();
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("the validator did not finish");
    // The script exits with 1 after printing the first error and its path; both output streams are
    // returned, so a Python traceback shows up too.
    if (python.exitCode() != 0) {
        return schema + QStringLiteral(": ") + QString::fromUtf8(python.readAllStandardOutput()) +
               QString::fromUtf8(python.readAllStandardError());
    }
    return std::nullopt;
}

}  // namespace kiroa::test
