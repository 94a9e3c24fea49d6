/*
 * Supplies the screen position of the mouse pointer through one shared instance, answering the
 * origin when no graphical application exists.
 */
#include "support/PointerSource.h"

#include <QCursor>
#include <QGuiApplication>

namespace kiroa {
namespace {

class SystemPointer final : public PointerSource {
public:
    QPointF position() const override {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return {};
        return QCursor::pos();
    }
};

}  // namespace

const PointerSource& PointerSource::system() {
    static const SystemPointer pointer;
    return pointer;
}

}  // namespace kiroa
