/*
 * Serialises a QJsonValue by hand into one fixed byte form. writeJson starts appendValue at depth
 * 0, and appendValue hands each type to the string, number, array or object writer, which call
 * back into it for nested values. Every writer appends to the same output buffer and passes the
 * nesting depth down; pretty output indents by that depth and compact output ignores it. Object
 * keys are sorted before writing, so equal objects give equal bytes whatever order their keys
 * arrive in.
 */
#include "support/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kiroa {
namespace {

// Whether the code unit at `i` is half of a surrogate pair without its other half. UTF-8 has no
// form for it, so it is written as an escape, which reads back as the same code unit.
bool isLoneSurrogate(const QString& text, qsizetype i) {
    // A high surrogate is lone when it is last or not followed by a low one, and a low surrogate
    // is lone when it is first or not preceded by a high one.
    const QChar c = text[i];
    if (c.isHighSurrogate())
        return i + 1 == text.size() || !text[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text[i - 1].isHighSurrogate();
    return false;
}

void appendString(QByteArray& out, const QString& text) {
    // The text stays UTF-16 until the end, so a valid surrogate pair reaches toUtf8 together and
    // becomes one four-byte UTF-8 sequence.
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        switch (c.unicode()) {
            case u'"':
                escaped += u"\\\"";
                break;
            case u'\\':
                escaped += u"\\\\";
                break;
            case u'/':
                escaped += u"\\/";
                break;
            case u'\n':
                escaped += u"\\n";
                break;
            case u'\r':
                escaped += u"\\r";
                break;
            case u'\t':
                escaped += u"\\t";
                break;
            case u'\b':
                escaped += u"\\b";
                break;
            case u'\f':
                escaped += u"\\f";
                break;
            default:
                if (c.unicode() < 0x20 || isLoneSurrogate(text, i)) {
                    escaped += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QChar(u'0'));
                } else {
                    escaped += c;
                }
        }
    }
    escaped += u'"';
    out += escaped.toUtf8();
}

void appendNumber(QByteArray& out, double number) {
    // NaN and infinities have no JSON form, so they are written as null.
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    // Room enough for the longest shortest-form double.
    char buffer[32];
    const double whole = std::trunc(number);
    std::to_chars_result result;
    // Integral values below 1e15 in magnitude fit a long long exactly and print with no fraction
    // or exponent: 3.0 gives "3" and -0.0 gives "0". Every other value takes the shortest text
    // that reads back as the same double, such as "2.5".
    if (whole == number && std::fabs(number) < 1e15) {
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(number));
    } else {
        result = std::to_chars(buffer, buffer + sizeof buffer, number);
    }
    out.append(buffer, result.ptr - buffer);
}

void appendIndent(QByteArray& out, int depth) {
    // Two spaces per level: depth 3 gives six spaces.
    out.append(QByteArray(depth * 2, ' '));
}

// Declared ahead because arrays and objects call it for their elements and it calls them in turn.
void appendValue(QByteArray& out, const QJsonValue& value, JsonStyle style, int depth);

void appendArray(QByteArray& out, const QJsonArray& array, JsonStyle style, int depth) {
    if (array.isEmpty()) {
        out += "[]";
        return;
    }
    const bool pretty = style == JsonStyle::Pretty;
    out += pretty ? "[\n" : "[";
    // A comma follows every element but the last; in pretty form each element sits on its own
    // line, one level deeper than the closing bracket.
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (pretty)
            appendIndent(out, depth + 1);
        appendValue(out, array.at(i), style, depth + 1);
        if (i + 1 < array.size())
            out += ',';
        if (pretty)
            out += '\n';
    }
    if (pretty)
        appendIndent(out, depth);
    out += ']';
}

void appendObject(QByteArray& out, const QJsonObject& object, JsonStyle style, int depth) {
    if (object.isEmpty()) {
        out += "{}";
        return;
    }
    QStringList keys = object.keys();
    // QString ordering compares UTF-16 code units, which gives the key order the written form
    // relies on.
    std::sort(keys.begin(), keys.end());
    const bool pretty = style == JsonStyle::Pretty;
    out += pretty ? "{\n" : "{";
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (pretty)
            appendIndent(out, depth + 1);
        appendString(out, keys.at(i));
        out += pretty ? " : " : ":";
        appendValue(out, object.value(keys.at(i)), style, depth + 1);
        if (i + 1 < keys.size())
            out += ',';
        if (pretty)
            out += '\n';
    }
    if (pretty)
        appendIndent(out, depth);
    out += '}';
}

void appendValue(QByteArray& out, const QJsonValue& value, JsonStyle style, int depth) {
    switch (value.type()) {
        case QJsonValue::Null:
        // Undefined is written as null so the output stays valid JSON.
        case QJsonValue::Undefined:
            out += "null";
            break;
        case QJsonValue::Bool:
            out += value.toBool() ? "true" : "false";
            break;
        case QJsonValue::Double:
            appendNumber(out, value.toDouble());
            break;
        case QJsonValue::String:
            appendString(out, value.toString());
            break;
        case QJsonValue::Array:
            appendArray(out, value.toArray(), style, depth);
            break;
        case QJsonValue::Object:
            appendObject(out, value.toObject(), style, depth);
            break;
    }
}

}  // namespace

QByteArray writeJson(const QJsonValue& value, JsonStyle style) {
    QByteArray out;
    appendValue(out, value, style, 0);
    return out;
}

}  // namespace kiroa
