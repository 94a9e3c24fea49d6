#include "platform/PointerMotionWatch.h"
#include "platform/linux/XInputDisplay.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <map>
#include <vector>

namespace kiroa {
namespace {

// Raw motion events are asked for while somebody waits and, as they cost a wake-up each, given
// up at the first one that arrives with nobody waiting. A resting pointer sends none either way,
// so the watch itself costs nothing while the pointer rests.
class X11PointerMotionWatch final : public PointerMotionWatch {
public:
    static std::unique_ptr<X11PointerMotionWatch> open(const QString& displayName);
    ~X11PointerMotionWatch() override;
    Q_DISABLE_COPY_MOVE(X11PointerMotionWatch)

    std::unique_ptr<Waiting> onNextMove(std::function<void()> moved) override;

private:
    class Call final : public Waiting {
    public:
        Call(X11PointerMotionWatch* owner, quint64 id)
            : owner(owner), alive(owner->alive), id(id) {}
        ~Call() override {
            if (*alive)
                owner->calls.erase(id);
        }
        Q_DISABLE_COPY_MOVE(Call)

    private:
        X11PointerMotionWatch* owner;
        std::shared_ptr<bool> alive;
        quint64 id;
    };

    explicit X11PointerMotionWatch(Display* display, int inputOpcode);
    void selectRawMotion(bool on);
    void readEvents();

    Display* display;
    int inputOpcode;
    QSocketNotifier notifier;
    std::map<quint64, std::function<void()>> calls;
    quint64 lastId = 0;
    bool selected = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

X11PointerMotionWatch::X11PointerMotionWatch(Display* display, int inputOpcode)
    : display(display),
      inputOpcode(inputOpcode),
      notifier(ConnectionNumber(display), QSocketNotifier::Read) {
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [this] { readEvents(); });
}

X11PointerMotionWatch::~X11PointerMotionWatch() {
    *alive = false;
    notifier.setEnabled(false);
    XCloseDisplay(display);
}

std::unique_ptr<X11PointerMotionWatch> X11PointerMotionWatch::open(const QString& displayName) {
    const std::optional<XInputDisplay> input = openXInputDisplay(displayName);
    if (!input)
        return nullptr;
    return std::unique_ptr<X11PointerMotionWatch>(
        new X11PointerMotionWatch(input->display, input->opcode));
}

std::unique_ptr<PointerMotionWatch::Waiting> X11PointerMotionWatch::onNextMove(
    std::function<void()> moved) {
    const quint64 id = ++lastId;
    calls.emplace(id, std::move(moved));
    selectRawMotion(true);
    return std::make_unique<Call>(this, id);
}

void X11PointerMotionWatch::selectRawMotion(bool on) {
    if (on == selected)
        return;
    selected = on;
    if (on)
        selectRawEvents(display, {XI_RawMotion});
    else
        selectRawEvents(display, {});
    XFlush(display);
}

void X11PointerMotionWatch::readEvents() {
    bool moved = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        const XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type == GenericEvent && cookie.extension == inputOpcode &&
            cookie.evtype == XI_RawMotion)
            moved = true;
    }
    if (!moved)
        return;
    if (calls.empty()) {
        selectRawMotion(false);
        return;
    }
    // A call may wait for the next movement again, which this one does not answer, or drop
    // another's wait, which then is not answered either.
    std::vector<quint64> due;
    for (const auto& [id, call] : calls)
        due.push_back(id);
    const std::shared_ptr<bool> stillAlive = alive;
    for (const quint64 id : due) {
        const auto found = calls.find(id);
        if (found == calls.end())
            continue;
        const std::function<void()> call = std::move(found->second);
        calls.erase(found);
        call();
        if (!*stillAlive)
            return;
    }
}

}  // namespace

std::unique_ptr<PointerMotionWatch> openX11PointerMotionWatch(const QString& displayName) {
    return X11PointerMotionWatch::open(displayName);
}

std::unique_ptr<PointerMotionWatch> createPointerMotionWatch() {
    // The pointer the watch sees must be the one Qt reports.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return openX11PointerMotionWatch(QString());
}

}  // namespace kiroa
