/*
 * MascotViewTest adds to the conversation engine test base everything MascotWindowController
 * needs: fake screens, motion preference, stroll random source, file revealer, and a voice input
 * over a fake microphone. The controller is built only on the first windows() call, so a test can
 * first change configuration, screens or saved settings. Resetting controller makes the next call
 * build a fresh one, as a new launch would.
 */
#pragma once

#include "conversation/EngineFixture.h"
#include "mascot/MascotWindowController.h"
#include "persona/MascotCharacter.h"
#include "support/FakeAudioInput.h"
#include "support/FakePlatform.h"
#include "voice/VoiceInput.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QMouseEvent>

#include <memory>

namespace kiroa::test {

// The engine of EngineTest with the mascot's windows around it, on one fake 1280 × 800 screen
// whose bottom 30 points are a panel.
class MascotViewTest : public EngineTest {
protected:
    MascotViewTest() {
        addWalkAndHeldStates();
        // 800 points of screen minus the 30-point panel leaves 770 points of available height.
        screens.screens = {ScreenGeometry{.available = QRectF(0, 0, 1280, 770)}};
        auto audio = std::make_unique<FakeAudioInput>();
        // A raw pointer to the fake microphone is kept for tests; the VoiceInput owns it after the
        // move.
        microphone = audio.get();
        voice = std::make_unique<VoiceInput>(config, std::move(audio));
    }

    MascotWindowController& windows() {
        if (!controller) {
            controller =
                std::make_unique<MascotWindowController>(core(), *voice,
                                                         MascotDesktop{.screens = screens,
                                                                       .motion = motion,
                                                                       .pointer = pointer,
                                                                       .random = strollRandom,
                                                                       .revealer = revealer,
                                                                       .paths = home.paths()});
        }
        return *controller;
    }

    // The fixture bundle plus a walk of three frames (23, 24, 25) and sprite 9 as "held".
    void addWalkAndHeldStates() {
        QFile file(bundle.path() + QStringLiteral("/expressions.json"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QJsonObject expressions = QJsonDocument::fromJson(file.readAll()).object();
        QJsonObject states = expressions.value(u"states").toObject();
        states.insert(QStringLiteral("walk"), QJsonArray{23, 24, 25});
        states.insert(QStringLiteral("held"), QJsonArray{9});
        expressions.insert(QStringLiteral("states"), states);
        // The file was read from its start with read and write access, so it is truncated before
        // the new JSON goes in; otherwise bytes of the old text could trail it.
        file.resize(0);
        file.write(QJsonDocument(expressions).toJson());
        file.close();
    }

    // Processes the engine's queued change notifications.
    static void settle() { QApplication::processEvents(); }

    // A mouse event at a global position on `widget`.
    static void mouse(QWidget& widget, QEvent::Type type, QPointF global,
                      Qt::MouseButton button = Qt::LeftButton) {
        // Left is held for press and move and nothing for release; a move reports no button of its
        // own, as Qt mouse-move events do.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, widget.mapFromGlobal(global), global,
                          type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }

    FakeScreenInfo screens;
    FakeMotionPreference motion;
    FakeRandom strollRandom;
    FakeFileRevealer revealer;
    FakeAudioInput* microphone = nullptr;
    std::unique_ptr<VoiceInput> voice;
    std::unique_ptr<MascotWindowController> controller;
};

}  // namespace kiroa::test
