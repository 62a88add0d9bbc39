/*
 * Offers data on the X11 clipboard by owning the selection and answering requests for it.
 * offer_x11_clipboard() builds an Offer, whose take() connects and claims the selection on the
 * caller's thread; after that serve() runs on the offer's own thread and passes requests to
 * answer(). From then until the destructor has joined that thread, no other thread uses the
 * connection. The current offer sits in a static slot behind a mutex, and replacing or emptying
 * the slot ends its thread.
 */
#include "linux/x11_clipboard.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "core/log.h"
#include "core/sys/thread.h"

namespace quillon_linux {

namespace {

constexpr std::string_view kLog = "quillon_linux::clipboard";

// The text targets of older programs, answered with the "text/plain" form.
constexpr std::array<std::string_view, 4> kTextTargets = {"UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8"};

// The 0 asks the server to create an atom that does not exist yet, so an empty result means that
// no reply came, as on a broken connection. Each call waits for a round trip.
std::optional<xcb_atom_t> intern(xcb_connection_t* connection, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    if (!reply) return std::nullopt;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// One offer: a connection of its own, an unmapped window that owns the clipboard, and
// the thread that answers requests until the selection is taken or the offer withdrawn.
class Offer {
public:
    static std::unique_ptr<Offer> make(std::vector<ClipboardFormat> formats) {
        auto offer = std::unique_ptr<Offer>(new Offer(std::move(formats)));
        if (!offer->take()) return nullptr;
        // The thread holds a bare pointer, which stays valid because the destructor joins the
        // thread before any member goes away.
        auto thread = quillon::try_spawn_named_thread("quillon-clipboard", [raw = offer.get()] { raw->serve(); });
        if (!thread) {
            QLOG_WARN(kLog, "clipboard: no thread to answer from: {}", thread.error());
            return nullptr;
        }
        offer->thread_ = std::move(*thread);
        return offer;
    }

    bool held() const { return held_.load(); }

    Offer(const Offer&) = delete;
    Offer& operator=(const Offer&) = delete;

    ~Offer() {
        // There is a thread only when make() got to its end. It has to be woken and joined before
        // the descriptor and the connection it uses are released. A write interrupted by a signal
        // is repeated, since a lost wake-up could leave join() waiting forever.
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
            }
            thread_.join();
        }
        if (wake_ >= 0) ::close(wake_);
        if (connection_) xcb_disconnect(connection_);
    }

private:
    explicit Offer(std::vector<ClipboardFormat> formats) : formats_(std::move(formats)) {}

    // Connects, makes the window and takes the clipboard at a server time of its own.
    bool take() {
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) return false;
        int screen_number = 0;
        connection_ = xcb_connect(nullptr, &screen_number);
        // xcb_connect returns an object even when it fails, so the error has to be asked for, and
        // the destructor disconnects the object in either case.
        if (xcb_connection_has_error(connection_)) return false;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
        if (screens.rem == 0) return false;
        const xcb_screen_t* screen = screens.data;

        window_ = xcb_generate_id(connection_);
        // Property changes must be reported for this window, because the wait further down reads
        // the server's time from such an event.
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);

        const auto clipboard = intern(connection_, "CLIPBOARD");
        const auto targets = intern(connection_, "TARGETS");
        const auto timestamp = intern(connection_, "TIMESTAMP");
        if (!clipboard || !targets || !timestamp) return false;
        clipboard_ = *clipboard;
        targets_ = *targets;
        timestamp_ = *timestamp;
        const ClipboardFormat* text = nullptr;
        for (const ClipboardFormat& format : formats_) {
            const auto atom = intern(connection_, format.target);
            if (!atom) return false;
            // The entries point into formats_, which therefore must not change from here on.
            served_.emplace_back(*atom, &format);
            if (format.target == "text/plain") text = &format;
        }
        // The aliases come after the caller's own formats, and answer() uses the first match: a
        // "UTF8_STRING" form given by the caller is served with its own bytes, not with the
        // "text/plain" ones.
        if (text) {
            for (std::string_view name : kTextTargets) {
                const auto atom = intern(connection_, name);
                if (!atom) return false;
                served_.emplace_back(*atom, text);
            }
        }

        // The time of the take: the server's answer to an empty change of a property.
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(connection_);
        // Events of other kinds are dropped until the property change arrives. A lost connection
        // makes the wait return null, which ends the loop too, so the check after it tells the two
        // endings apart.
        while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
            const bool notified = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (notified) taken_at_ = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (notified) break;
        }
        if (xcb_connection_has_error(connection_)) return false;

        // Taking the selection has no reply, and the server ignores a request older than the
        // selection's last change, so the owner is read back to learn whether it worked.
        xcb_set_selection_owner(connection_, window_, clipboard_, taken_at_);
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, clipboard_), nullptr);
        const bool owned = owner && owner->owner == window_;
        std::free(owner);
        // What one request may carry, in bytes, with room for the request's own fields.
        most_bytes_ = static_cast<std::size_t>(xcb_get_maximum_request_length(connection_)) * 4 - 64;
        return owned;
    }

    void serve() {
        const int fd = xcb_get_file_descriptor(connection_);
        for (;;) {
            // Queued events are drained before poll(): the replies awaited in take() may already
            // have brought events from the socket into xcb's queue, where poll() on the descriptor
            // would not see them.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const std::uint8_t kind = event->response_type & 0x7f;
                bool cleared = false;
                if (kind == XCB_SELECTION_REQUEST)
                    answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
                else if (kind == XCB_SELECTION_CLEAR)
                    cleared = reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == clipboard_;
                // An error (kind 0) concerns a requester's window that went away: nothing to do.
                std::free(event);
                if (cleared) {
                    held_.store(false);
                    return;
                }
            }
            if (xcb_connection_has_error(connection_)) {
                held_.store(false);
                QLOG_WARN(kLog, "the X server closed the clipboard's connection");
                return;
            }
            std::array<pollfd, 2> waits{{{fd, POLLIN, 0}, {wake_, POLLIN, 0}}};
            if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR) return;
            // Nothing reads the eventfd, so a single write keeps it readable, even when it came
            // before this poll().
            if (waits[1].revents != 0) return;
        }
    }

    // Puts the asked-for form on the requester's property and tells it so; a target not
    // offered, a request from before the take or a form too long for one request is
    // refused with no property.
    void answer(const xcb_selection_request_event_t& request) {
        const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        bool given = false;
        // With a take at time 5000, a request stamped 4900 is refused, while one stamped 5000 or
        // XCB_CURRENT_TIME passes.
        if (request.selection == clipboard_ && (request.time == XCB_CURRENT_TIME || request.time >= taken_at_)) {
            if (request.target == targets_) {
                std::vector<xcb_atom_t> atoms{targets_, timestamp_};
                for (const auto& [atom, format] : served_) atoms.push_back(atom);
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                    static_cast<std::uint32_t>(atoms.size()), atoms.data());
                given = true;
            } else if (request.target == timestamp_) {
                const std::uint32_t time = taken_at_;
                xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER,
                                    32, 1, &time);
                given = true;
            } else {
                for (const auto& [atom, format] : served_) {
                    if (atom != request.target) continue;
                    if (format->bytes.size() > most_bytes_) {
                        QLOG_WARN(kLog, "clipboard: {} bytes of {} are more than one answer carries",
                                  format->bytes.size(), format->target);
                        break;
                    }
                    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, atom, 8,
                                        static_cast<std::uint32_t>(format->bytes.size()), format->bytes.data());
                    given = true;
                    break;
                }
            }
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        // The requester reads the property when this event arrives, so the property change has to
        // be sent first; XCB_NONE tells it that there is nothing to read.
        notify.property = given ? property : XCB_NONE;
        // The server copies 32 bytes, more than the event's fields fill.
        std::array<char, 32> bytes{};
        std::memcpy(bytes.data(), &notify, sizeof notify);
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, bytes.data());
        // Without the flush the answer could stay in xcb's buffer while the thread sleeps in
        // poll().
        xcb_flush(connection_);
    }

    std::vector<ClipboardFormat> formats_;
    std::vector<std::pair<xcb_atom_t, const ClipboardFormat*>> served_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0;
    xcb_atom_t targets_ = 0;
    xcb_atom_t timestamp_ = 0;
    xcb_timestamp_t taken_at_ = XCB_CURRENT_TIME;
    std::size_t most_bytes_ = 0;
    int wake_ = -1;
    std::atomic<bool> held_{true};
    std::thread thread_;
};

std::mutex& offer_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Null when nothing is offered. Callers hold offer_mutex() for as long as they use the reference.
std::unique_ptr<Offer>& current_offer() {
    static std::unique_ptr<Offer> offer;
    return offer;
}

}  // namespace

bool offer_x11_clipboard(std::vector<ClipboardFormat> formats) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    // Built before the lock is taken, so the waits for the server do not hold up
    // x11_clipboard_held(); a failure leaves the slot as it was.
    std::unique_ptr<Offer> offer = Offer::make(std::move(formats));
    if (!offer) return false;
    // The previous offer lost the selection to this one; its thread ends here.
    std::scoped_lock lock(offer_mutex());
    // This destroys the previous offer and joins its thread under the lock, which cannot deadlock
    // because serve() never takes this mutex.
    current_offer() = std::move(offer);
    return true;
}

std::optional<bool> x11_clipboard_held() {
    std::scoped_lock lock(offer_mutex());
    if (!current_offer()) return std::nullopt;
    return current_offer()->held();
}

void withdraw_x11_clipboard() {
    std::unique_ptr<Offer> offer;
    {
        std::scoped_lock lock(offer_mutex());
        // The move leaves the slot null. The offer itself is destroyed after the inner block, so
        // its thread is joined with the mutex already released.
        offer = std::move(current_offer());
    }
}

}  // namespace quillon_linux
