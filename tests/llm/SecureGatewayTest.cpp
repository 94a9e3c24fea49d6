// The gateway over TLS: the certificate is checked against the configured name, and nothing is
// sent before it has been.
#include "config/AppConfig.h"
#include "llm/ClientErrors.h"
#include "llm/ModelRouter.h"
#include "llm/OpenAIClient.h"
#include "support/RunTask.h"

#include <QFile>
#include <QJsonArray>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;

// Reads a file from the KIROA_LLM_FIXTURES directory. A file that cannot be opened yields an empty
// array.
QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(KIROA_LLM_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Answers every request with one chat completion, over TLS with a certificate for "localhost".
class TlsGateway final {
public:
    TlsGateway() {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate());
        tls.setPrivateKey(QSslKey(fixture(u"localhost.key"_s), QSsl::Rsa));
        server.setSslConfiguration(tls);
        server.listen(QHostAddress::LocalHost);
        // QSslServer hands out a socket only after its handshake completes. So `received` holds
        // decrypted request bytes, and it stays empty when the client rejects the certificate.
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] {
                    received += socket->readAll();
                    // Waits for the end of the request headers. `answered` makes the reply go out
                    // once, so a test must reset it before sending the next request.
                    if (!received.contains("\r\n\r\n") || answered)
                        return;
                    answered = true;
                    const QByteArray body =
                        R"({"choices":[{"message":{"role":"assistant","content":"安全"}}]})";
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                        "Content-Length: " +
                        QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Content-Length plus the disconnect tell the client the reply is complete.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    static QSslCertificate certificate() { return QSslCertificate(fixture(u"localhost.pem"_s)); }
    // The host is left to the caller, so one server can be reached under a name its certificate
    // holds and under one it does not.
    QString baseURL(const QString& host) const {
        return u"https://%1:%2/v1"_s.arg(host).arg(server.serverPort());
    }

    QSslServer server;
    QByteArray received;
    bool answered = false;
};

class SecureGatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QSslSocket::supportsSsl())
            GTEST_SKIP() << "no TLS backend";
    }
    // trust() changes the process-wide default TLS configuration, so it is put back after every
    // test.
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(original); }

    // Returns either the reply text or the error description, so a test compares one string for
    // both outcomes.
    QString chat(const QString& host) {
        AppConfig config;
        config.gatewayBaseURL = gateway.baseURL(host);
        config.gatewayToken = u"tls-token"_s;
        ModelRouter::shared().configure(config);
        const QJsonArray messages{QJsonObject{{u"role"_s, u"user"_s}, {u"content"_s, u"a"_s}}};
        try {
            return runTask(OpenAIClient().chat({.messages = messages}))
                .value(u"content")
                .toString();
        } catch (const ClientError& error) {
            return error.description();
        }
    }

    void trust(const QSslCertificate& certificate) {
        QSslConfiguration trusting = original;
        trusting.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
    }

    // Captured when the fixture is built, before any trust() call changes the default.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    TlsGateway gateway;
};

TEST_F(SecureGatewayTest, AnUntrustedCertificateStopsTheRequestBeforeAnythingIsSent) {
    EXPECT_EQ(chat(u"localhost"_s), u"サーバと安全に接続できませんでした。"_s);
    EXPECT_TRUE(gateway.received.isEmpty());
}

TEST_F(SecureGatewayTest, ATrustedCertificateIsCheckedAgainstTheConfiguredName) {
    trust(TlsGateway::certificate());
    // "localhost" may resolve to ::1 first, where nothing listens; the next address serves.
    EXPECT_EQ(chat(u"localhost"_s), u"安全"_s);
    // The Host header carries the configured name, and the bearer token arrives over the encrypted
    // connection.
    EXPECT_TRUE(gateway.received.contains("Host: localhost:"));
    EXPECT_TRUE(gateway.received.contains("Authorization: Bearer tls-token"));

    // The same server under a name its certificate does not carry.
    gateway.answered = false;
    gateway.received.clear();
    // The certificate is trusted but is for localhost, so connecting by address fails the name
    // check before any bytes are sent.
    EXPECT_EQ(chat(u"127.0.0.1"_s), u"サーバと安全に接続できませんでした。"_s);
    EXPECT_TRUE(gateway.received.isEmpty());
}

}  // namespace
}  // namespace kiroa
