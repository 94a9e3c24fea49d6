// htmlToText runs on the main thread for every fetched page (at most 600,000 bytes), so it must
// stay fast on ordinary pages and on pages built to make pattern matching backtrack.
#include "agent/HtmlToText.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype pageBytes = 600'000;

// Repeats `unit` up to exactly 600,000 bytes and decodes them as a fetched page is decoded.
QString pageOf(const QByteArray& head, const QByteArray& unit) {
    QByteArray bytes = head;
    while (bytes.size() < pageBytes)
        bytes += unit;
    bytes.truncate(pageBytes);
    return QString::fromUtf8(bytes);
}

// A news-site-like page: scripts and styles in the head, navigation, articles with Japanese
// paragraphs, lists, a table, comments, entities and inline scripts.
QString realisticPage() {
    const QByteArray head =
        "<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\">"
        "<title>週末のカフェ特集 &amp; 新メニュー</title>\n"
        "<style>\nbody { font-family: sans-serif; margin: 0 }\n.nav a { color: #333 }\n"
        "@media (max-width: 600px) { .side { display: none } }\n</style>\n"
        "<script>window.dataLayer = window.dataLayer || []; function gtag(){dataLayer.push("
        "arguments);} gtag('js', new Date()); if (a < b && c > d) { track('<p>'); }</script>\n"
        "<script src=\"/static/app.js\" defer></script>\n</head>\n<body>\n"
        "<header class=\"nav\"><ul><li><a href=\"/\">ホーム</a></li><li><a href=\"/news\">"
        "ニュース</a></li><li><a href=\"/about\">会社概要</a></li></ul></header>\n";
    const QByteArray article =
        "<!-- article start -->\n<article class=\"post\" data-id=\"1234\">\n"
        "<h2>駅前の新しいカフェ「こもれび」がオープン</h2>\n"
        "<p class=\"lead\">今月、駅前に新しいカフェがオープンしました。店内は木の温もりを感じる"
        "落ち着いた空間で、&quot;季節のタルト&quot;が人気です。</p>\n"
        "<p>営業時間は 8:00&nbsp;〜&nbsp;20:00。モーニングセットは&#39;厚切りトースト&#39;と"
        "コーヒーで 550 円&lt;税込&gt;です。<br>\n<a href=\"https://example.com/map?x=1&amp;y=2\">"
        "地図を見る</a></p>\n"
        "<ul>\n  <li>ブレンドコーヒー 450円</li>\n  <li>カフェラテ 520円</li>\n"
        "  <li>季節のタルト 600円</li>\n</ul>\n"
        "<table><tr><th>曜日</th><th>営業</th></tr><tr><td>月〜金</td><td>8:00-20:00</td></tr>"
        "<tr><td>土日</td><td>9:00-18:00</td></tr></table>\n"
        "<div class=\"share\"><button onclick=\"share()\">共有</button>"
        "<script>document.querySelectorAll('.share').forEach(function (e) { e.hidden = false; "
        "});</script></div>\n"
        "<section><h3>スタッフのひとこと</h3>\n\n\n<p>  ぜひ   お気軽に\tお立ち寄りください。"
        "  </p></section>\n</article>\n<!-- article end -->\n";
    return pageOf(head, article);
}

void BM_HtmlToText_Realistic(benchmark::State& state) {
    const QString page = realisticPage();
    for (auto _ : state)
        benchmark::DoNotOptimize(kiroa::htmlToText(page));
}

// Openings that are never closed: a backtracking engine scans to the end of the page from each.
void BM_HtmlToText_HostileUnclosedScripts(benchmark::State& state) {
    const QString page = pageOf({}, "<script>x");
    for (auto _ : state)
        benchmark::DoNotOptimize(kiroa::htmlToText(page));
}

void BM_HtmlToText_HostileUnclosedComments(benchmark::State& state) {
    const QString page = pageOf({}, "<!--<!-- -");
    for (auto _ : state)
        benchmark::DoNotOptimize(kiroa::htmlToText(page));
}

void BM_HtmlToText_HostileMixed(benchmark::State& state) {
    const QString page = pageOf({}, "<SCRIPT <style <!-- <a </p &amp \n \n\t");
    for (auto _ : state)
        benchmark::DoNotOptimize(kiroa::htmlToText(page));
}

// Almost-blank lines: every line feed starts a possible match of the blank-line rule.
void BM_HtmlToText_HostileBlankLines(benchmark::State& state) {
    const QString page = pageOf({}, "\n \n\t");
    for (auto _ : state)
        benchmark::DoNotOptimize(kiroa::htmlToText(page));
}

BENCHMARK(BM_HtmlToText_Realistic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToText_HostileUnclosedScripts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToText_HostileUnclosedComments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToText_HostileMixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlToText_HostileBlankLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
