#include "app/AppConfig.h"
#include "llm/ModelRouter.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kiroa {
namespace {

AppConfig gatewayConfig(std::optional<QString> baseURL, std::optional<QString> token) {
    AppConfig config;
    config.gatewayBaseURL = std::move(baseURL);
    config.gatewayToken = std::move(token);
    return config;
}

TEST(ModelRouter, UnconfiguredRouterGivesEmptyAddressAndKey) {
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
    for (int i = 0; i < 5; ++i) {
        const LLMEndpoint endpoint = router.endpoint(allModelRoles[i]);
        EXPECT_EQ(endpoint.model, names[i]);
        // Used exactly as configured, trailing slash included.
        EXPECT_EQ(endpoint.baseURL, QStringLiteral("https://gw.example.invalid/v1/"));
        EXPECT_EQ(endpoint.apiKey, QStringLiteral("tok"));
        EXPECT_TRUE(endpoint.isGateway);
    }
    const auto table = router.routingTable();
    ASSERT_EQ(table.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table[i].first, names[i]);
        EXPECT_EQ(table[i].second, QStringLiteral("gateway ") + names[i]);
    }
}

TEST(ModelRouter, ConfigurationWithoutTokenGivesEmptyKey) {
    ModelRouter router;
    router.configure(gatewayConfig(QStringLiteral("https://gw.example.invalid/v1"), std::nullopt));
    for (ModelRole role : allModelRoles)
        EXPECT_TRUE(router.endpoint(role).apiKey.isEmpty());
}

TEST(ModelRouter, ConcurrentConfigureAndReadNeverMixTwoConfigurations) {
    ModelRouter router;
    const AppConfig first =
        gatewayConfig(QStringLiteral("https://a.invalid/v1"), QStringLiteral("token-a"));
    const AppConfig second =
        gatewayConfig(QStringLiteral("https://b.invalid/v1"), QStringLiteral("token-b"));
    router.configure(first);
    std::atomic<bool> mixed = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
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
    EXPECT_EQ(&ModelRouter::shared(), &ModelRouter::shared());
}

}  // namespace
}  // namespace kiroa
