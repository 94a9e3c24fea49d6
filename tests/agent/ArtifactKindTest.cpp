/*
 * Checks that artifactKind classifies a path only by its final extension, ignoring case. .html and
 * .htm give webPage, image extensions give image, and anything else gives other, including names
 * with no dot, "html" used as a bare name, and .html followed by another extension.
 */
#include "agent/ArtifactKind.h"

#include <gtest/gtest.h>

namespace kiroa {
namespace {

TEST(ArtifactKind, TheExtensionInAnyCaseDecides) {
    struct Case {
        const char* path;
        ArtifactKind kind;
    };
    const Case cases[] = {
        {"/out/REPORT.HTML", ArtifactKind::webPage}, {"/out/menu.htm", ArtifactKind::webPage},
        {"/out/Q&A.Html", ArtifactKind::webPage},    {"/out/cover.PNG", ArtifactKind::image},
        {"/out/a.jpeg", ArtifactKind::image},        {"/out/b.heic", ArtifactKind::image},
        {"/out/notes.md", ArtifactKind::other},      {"/out/Makefile", ArtifactKind::other},
        {"/out/page.html.txt", ArtifactKind::other}, {"/out/html", ArtifactKind::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(artifactKind(QString::fromUtf8(c.path)), c.kind) << c.path;
}

}  // namespace
}  // namespace kiroa
