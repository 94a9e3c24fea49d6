#pragma once

#include <QObject>
#include <QString>

namespace kiroa {

class AppShell;

// "KIROA_SNAPSHOT_DIR": once the shell has started, fills her windows with fixed demonstration
// content (a café-menu planning request in the agent's log and its files in a workspace, a short
// conversation, with "KIROA_SEED_HISTORY" sample past conversations in the chat log), applies
// "KIROA_BUBBLE_EXPANDED" and "KIROA_BUBBLE_THINKING", shows the bubble and the island, and
// 1.5 s later writes the pictures of every window into `folder` and quits: status 0 when all
// seven were written, otherwise 1. The shell must run on a throwaway home folder: the content
// is saved where the shell's paths point.
class ScreenshotMode final : public QObject {
    Q_OBJECT

public:
    ScreenshotMode(AppShell& shell, QString folder, QObject* parent = nullptr);

    static constexpr int delayMilliseconds = 1500;

private:
    void stage();
    void seedAgent();
    void seedConversation();
    void seedHistory();
    // Writes the seven images; false when any of them is missing.
    bool capture();

    AppShell& shell;
    QString folder;
};

}  // namespace kiroa
