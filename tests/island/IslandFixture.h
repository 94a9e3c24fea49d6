#pragma once

#include "island/IslandWindow.h"
#include "island/IslandWindowController.h"
#include "mascot/MascotViewFixture.h"

#include <QEnterEvent>

#include <memory>

namespace kiroa::test {

// The island beside the mascot's windows of MascotViewTest, on the same fake 1280-point-wide
// screen, with motion reduced so that frames are set at once (one test turns motion back on).
class IslandTest : public MascotViewTest {
protected:
    IslandTest() { motion.reduce = true; }

    IslandWindowController& island() {
        if (!islandController) {
            islandController = std::make_unique<IslandWindowController>(
                core(), *voice,
                IslandDesktop{.screens = screens, .pointer = pointer, .scheduler = scheduler},
                motion);
        }
        return *islandController;
    }
    IslandWindow& window() { return island().window(); }
    IslandModel& model() { return island().model(); }

    template <typename T>
    T& find(const QString& name) {
        T* child = island().view().findChild<T*>(name);
        if (!child)
            throw std::runtime_error("no child named " + name.toStdString());
        return *child;
    }

    // The pointer goes onto the island (at its centre) or away from it (to `at`).
    void enter() {
        pointer.at = QRectF(window().geometry()).center();
        QEnterEvent event(window().mapFromGlobal(pointer.at), window().mapFromGlobal(pointer.at),
                          pointer.at);
        QApplication::sendEvent(&window(), &event);
    }
    void leaveTo(QPointF at) {
        pointer.at = at;
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&window(), &event);
    }

    std::unique_ptr<IslandWindowController> islandController;
};

}  // namespace kiroa::test
