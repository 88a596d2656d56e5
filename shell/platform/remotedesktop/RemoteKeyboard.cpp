/*
 * Opens keyboard sessions over D-Bus, at the desktop portal or at mutter, and sends key events
 * through them. An opener connects under the caller's name, looks for the service, creates and
 * starts a session, then hands the connection name and session path to a keyboard object, which
 * looks the connection up by name for each event. The portal answers session requests later, by a
 * signal, so AskPortal subscribes, calls, then runs a local event loop until the answer or a
 * timeout; mutter answers in the reply itself. Failed openings drop the connection; a keyboard's
 * destructor ends its session first.
 */
#include "platform/remotedesktop/RemoteKeyboard.hpp"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>
#include <QVariantMap>

namespace glypher::shell::remotedesktop {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalRemoteDesktop = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString MutterService = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString MutterPath = QStringLiteral("/org/gnome/Mutter/RemoteDesktop");
const QString MutterSession = QStringLiteral("org.gnome.Mutter.RemoteDesktop.Session");
constexpr int CallTimeout = 5000; // ms, for calls that answer at once
constexpr std::uint32_t PortalKeyboardDevice = 1;
constexpr std::uint32_t PersistWhileRunning = 1; // the portal's "transient" persistence

// True when the name has an owner or D-Bus could start one; asking starts nothing. A failed query
// of the activatable names counts as absent.
bool NameOnBus(QDBusConnection& bus, const QString& name)
{
    QDBusConnectionInterface* names = bus.interface();
    if (names == nullptr)
        return false;
    if (names->isServiceRegistered(name))
        return true;
    const QDBusReply<QStringList> activatable = names->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

// Reads one property of the portal's remote-desktop interface, starting the portal if need be. An
// error, a timeout or an empty reply gives an invalid QVariant, which callers see through
// isValid() or read as 0 with toUInt().
QVariant PortalProperty(QDBusConnection& bus, const QString& property)
{
    QDBusMessage get = QDBusMessage::createMethodCall(PortalService, PortalPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << PortalRemoteDesktop << property;
    const QDBusMessage reply = bus.call(get, QDBus::Block, CallTimeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// Waits for the Response of one portal request.
class ResponseWaiter final : public QObject {
    Q_OBJECT

public:
    bool received = false;
    uint response = 2;
    QVariantMap results;
    QEventLoop loop;

public slots:
    // Connected by its string signature, so the parameter types must stay those of the D-Bus
    // signal. Quitting a loop that does not run yet has no effect, which is why `received` is
    // looked at before the loop starts.
    void OnResponse(uint code, const QVariantMap& values)
    {
        received = true;
        response = code;
        results = values;
        loop.quit();
    }
};

// Random, so that requests do not share a path; letters and digits only, since it becomes an
// element of an object path.
QString Token()
{
    return QStringLiteral("glypher%1").arg(QRandomGenerator::global()->generate());
}

// The portal's request object for this token, where its Response will come.
QString RequestPath(QDBusConnection& bus, const QString& token)
{
    // The unique name without its colon, dots as underscores: ":1.42" and the token "glypher7"
    // give a path ending in "/request/1_42/glypher7".
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// `answered` is false both when the call failed and when no Response came in time; `response` is
// then still 2, so `answered` has to be looked at first.
struct PortalAnswer {
    bool answered = false;
    uint response = 2; // 0 granted, 1 turned down, 2 otherwise ended
    QVariantMap results;
};

// Calls a portal method that answers through a request object.
PortalAnswer AskPortal(QDBusConnection& bus, const QString& method, QVariantList arguments, QVariantMap options,
                       std::chrono::milliseconds wait)
{
    const QString token = Token();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    ResponseWaiter waiter;
    const QString expected = RequestPath(bus, token);
    const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
    const QString response = QStringLiteral("Response");
    // Subscribed before the call: the Response may follow at once, and a signal sent before the
    // subscription would be lost, leaving the wait to run out.
    bus.connect(PortalService, expected, requestInterface, response, &waiter, SLOT(OnResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalRemoteDesktop, method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, CallTimeout);
    PortalAnswer answer;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return answer;
    const QString path = reply.arguments().value(0).value<QDBusObjectPath>().path();
    // The portal may name another request object than the predicted one; the waiter then listens
    // there as well.
    if (!path.isEmpty() && path != expected)
        bus.connect(PortalService, path, requestInterface, response, &waiter, SLOT(OnResponse(uint, QVariantMap)));
    if (!waiter.received) {
        // The loop is also the timer's context object, so when the Response comes first the timer
        // goes with the waiter on return.
        QTimer::singleShot(wait, &waiter.loop, &QEventLoop::quit);
        waiter.loop.exec();
    }
    if (!waiter.received) {
        // No answer in time: the question is withdrawn, so that no dialog
        // stays behind to grant a session nobody waits for any more.
        bus.call(QDBusMessage::createMethodCall(PortalService, path.isEmpty() ? expected : path, requestInterface,
                                                QStringLiteral("Close")),
                 QDBus::Block, CallTimeout);
    }
    answer.answered = waiter.received;
    answer.response = waiter.response;
    answer.results = waiter.results;
    return answer;
}

// Only code 1 counts as a refusal; 2 and any other code but 0 give Failed. Unanswered is never
// returned here: OpenPortalKeyboard sets it for the Start request alone.
SessionOutcome OutcomeOf(const PortalAnswer& answer)
{
    if (!answer.answered)
        return SessionOutcome::Failed;
    if (answer.response == 1)
        return SessionOutcome::Refused;
    return answer.response == 0 ? SessionOutcome::Opened : SessionOutcome::Failed;
}

class PortalKeyboard final : public RemoteKeyboard {
public:
    PortalKeyboard(QString connectionName, QString session)
        : connectionName_(std::move(connectionName))
        , session_(std::move(session))
    {
    }
    ~PortalKeyboard() override
    {
        // The connection is looked up by name, so it has to be dropped last. The blocking call can
        // hold the destructor for up to 5 s.
        QDBusConnection bus(connectionName_);
        bus.call(QDBusMessage::createMethodCall(PortalService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                                QStringLiteral("Close")),
                 QDBus::Block, CallTimeout);
        QDBusConnection::disconnectFromBus(connectionName_);
    }

    bool Key(std::uint32_t evdevCode, bool pressed) override
    {
        // The portal's method takes a signed number, and QtDBus picks the wire type from the C++
        // type: an unsigned value would not match the signature.
        return Notify(QStringLiteral("NotifyKeyboardKeycode"), static_cast<int>(evdevCode), pressed);
    }
    bool Keysym(std::uint32_t keysym, bool pressed) override
    {
        return Notify(QStringLiteral("NotifyKeyboardKeysym"), static_cast<int>(keysym), pressed);
    }
    const char* Name() const override { return "portal"; }
    bool Keys(const std::vector<std::pair<std::uint32_t, bool>>& events) override
    {
        // Each waits for its answer: keys sent back to back arrive out of
        // order or not at all through the portal (measured on KDE's).
        for (const auto& [code, pressed] : events)
            if (!Notify(QStringLiteral("NotifyKeyboardKeycode"), static_cast<int>(code), pressed))
                return false;
        return true;
    }

private:
    bool Notify(const QString& method, int value, bool pressed)
    {
        // The call goes to the portal's own object with the session as first argument, whereas
        // mutter's go to the session object. An error, or no answer within CallTimeout, gives
        // false.
        QDBusMessage call = QDBusMessage::createMethodCall(PortalService, PortalPath, PortalRemoteDesktop, method);
        call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariantMap() << value << uint(pressed ? 1 : 0);
        // Waiting for each answer paces the keys to what the portal handles.
        return QDBusConnection(connectionName_).call(call, QDBus::Block, CallTimeout).type() == QDBusMessage::ReplyMessage;
    }

    QString connectionName_;
    QString session_;
};

class MutterKeyboard final : public RemoteKeyboard {
public:
    MutterKeyboard(QString connectionName, QString session)
        : connectionName_(std::move(connectionName))
        , session_(std::move(session))
    {
    }
    ~MutterKeyboard() override
    {
        QDBusConnection bus(connectionName_);
        bus.call(QDBusMessage::createMethodCall(MutterService, session_, MutterSession, QStringLiteral("Stop")),
                 QDBus::Block, CallTimeout);
        // The session also ends with the connection.
        QDBusConnection::disconnectFromBus(connectionName_);
    }

    bool Key(std::uint32_t evdevCode, bool pressed) override
    {
        return Notify(QStringLiteral("NotifyKeyboardKeycode"), evdevCode, pressed);
    }
    bool Keysym(std::uint32_t keysym, bool pressed) override
    {
        return Notify(QStringLiteral("NotifyKeyboardKeysym"), keysym, pressed);
    }
    const char* Name() const override { return "mutter"; }
    bool Keys(const std::vector<std::pair<std::uint32_t, bool>>& events) override
    {
        // Stops at the first event without a good answer: those before it were sent, those after
        // it are not.
        for (const auto& [code, pressed] : events)
            if (!Notify(QStringLiteral("NotifyKeyboardKeycode"), code, pressed))
                return false;
        return true;
    }

private:
    bool Notify(const QString& method, std::uint32_t value, bool pressed)
    {
        // Mutter's methods take an unsigned number and a D-Bus boolean, so the portal's argument
        // types would not fit here.
        QDBusMessage call = QDBusMessage::createMethodCall(MutterService, session_, MutterSession, method);
        call << uint(value) << pressed;
        // mutter has handled the key when it answers.
        return QDBusConnection(connectionName_).call(call, QDBus::Block, CallTimeout).type() == QDBusMessage::ReplyMessage;
    }

    QString connectionName_;
    QString session_;
};

} // namespace

bool PortalOffersRemoteDesktop(QDBusConnection bus)
{
    // The portal exports the interface only when a back-end implements it.
    return NameOnBus(bus, PortalService) && PortalProperty(bus, QStringLiteral("version")).isValid();
}

bool MutterOffersRemoteDesktop(QDBusConnection bus) { return NameOnBus(bus, MutterService); }

// Runs CreateSession, SelectDevices and Start in that order, each needing the one before. The
// connection name must not be in use: connectToBus would hand back the existing connection, and a
// failure here would drop it. The outcome stays NoService until the portal's interface was found.
OpenedKeyboard OpenPortalKeyboard(const QString& connectionName, QString& restoreToken,
                                  std::chrono::milliseconds consentWait)
{
    OpenedKeyboard opened;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    if (!bus.isConnected() || !PortalOffersRemoteDesktop(bus)) {
        QDBusConnection::disconnectFromBus(connectionName);
        return opened;
    }
    const uint version = PortalProperty(bus, QStringLiteral("version")).toUInt();
    // Bounds the wait for the Response to the two requests before Start. The call has its own
    // timeout, so such a step can take 10 s, and withdrawing it 5 s more.
    const auto quick = std::chrono::milliseconds(CallTimeout);
    // `opened` is captured by reference, so it is returned with std::move: its unique_ptr cannot
    // be copied.
    auto fail = [&](SessionOutcome outcome) {
        QDBusConnection::disconnectFromBus(connectionName);
        opened.outcome = outcome;
        return std::move(opened);
    };

    PortalAnswer created = AskPortal(bus, QStringLiteral("CreateSession"), {},
                                     {{QStringLiteral("session_handle_token"), Token()}}, quick);
    if (OutcomeOf(created) != SessionOutcome::Opened)
        return fail(OutcomeOf(created));
    // The handle comes as a plain string, but has to be wrapped in QDBusObjectPath wherever it is
    // passed as an argument.
    const QString session = created.results.value(QStringLiteral("session_handle")).toString();
    if (session.isEmpty())
        return fail(SessionOutcome::Failed);
    // Until a PortalKeyboard owns the session, each failing exit from here on has to close it;
    // afterwards the destructor does.
    auto closeSession = [&] {
        bus.call(QDBusMessage::createMethodCall(PortalService, session, QStringLiteral("org.freedesktop.portal.Session"),
                                                QStringLiteral("Close")),
                 QDBus::Block, CallTimeout);
    };

    QVariantMap devices {{QStringLiteral("types"), uint(PortalKeyboardDevice)}};
    if (version >= 2) {
        // Kept for the life of the process only: the tool stores nothing.
        devices.insert(QStringLiteral("persist_mode"), uint(PersistWhileRunning));
        if (!restoreToken.isEmpty())
            devices.insert(QStringLiteral("restore_token"), restoreToken);
    }
    const PortalAnswer selected = AskPortal(bus, QStringLiteral("SelectDevices"),
                                            {QVariant::fromValue(QDBusObjectPath(session))}, devices, quick);
    if (OutcomeOf(selected) != SessionOutcome::Opened) {
        closeSession();
        return fail(OutcomeOf(selected));
    }
    // Here the desktop may ask the user.
    const PortalAnswer started = AskPortal(bus, QStringLiteral("Start"),
                                           {QVariant::fromValue(QDBusObjectPath(session)), QString()}, {}, consentWait);
    if (OutcomeOf(started) != SessionOutcome::Opened) {
        closeSession();
        // A back-end that lends nothing here fails at once; one that is still
        // asking its user when the wait ends is one that does lend keyboards.
        return fail(started.answered ? OutcomeOf(started) : SessionOutcome::Unanswered);
    }
    // A started session may still lack the keyboard: devices 3 & 1 is 1 and goes on, 2 & 1 is 0
    // and counts as refused, as does a missing entry, read as 0.
    if ((started.results.value(QStringLiteral("devices")).toUInt() & PortalKeyboardDevice) == 0) {
        closeSession();
        return fail(SessionOutcome::Refused);
    }
    // Replaced even when no token came: it is then empty, and the next session asks without one.
    restoreToken = started.results.value(QStringLiteral("restore_token")).toString();
    opened.outcome = SessionOutcome::Opened;
    opened.keyboard = std::make_unique<PortalKeyboard>(connectionName, session);
    return opened;
}

OpenedKeyboard OpenMutterKeyboard(const QString& connectionName)
{
    OpenedKeyboard opened;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    if (!bus.isConnected() || !MutterOffersRemoteDesktop(bus)) {
        QDBusConnection::disconnectFromBus(connectionName);
        return opened;
    }
    const QDBusMessage created = bus.call(
        QDBusMessage::createMethodCall(MutterService, MutterPath, MutterService, QStringLiteral("CreateSession")),
        QDBus::Block, CallTimeout);
    // An error reply or one without arguments gives an empty path here, so it can be read before
    // the reply's type is checked.
    const QString session = created.arguments().value(0).value<QDBusObjectPath>().path();
    if (created.type() != QDBusMessage::ReplyMessage || session.isEmpty()) {
        QDBusConnection::disconnectFromBus(connectionName);
        opened.outcome = SessionOutcome::Failed;
        return opened;
    }
    const QDBusMessage started
        = bus.call(QDBusMessage::createMethodCall(MutterService, session, MutterSession, QStringLiteral("Start")),
                   QDBus::Block, CallTimeout);
    // No Stop is sent on this path: the session ends with its connection.
    if (started.type() != QDBusMessage::ReplyMessage) {
        QDBusConnection::disconnectFromBus(connectionName);
        opened.outcome = SessionOutcome::Failed;
        return opened;
    }
    opened.outcome = SessionOutcome::Opened;
    opened.keyboard = std::make_unique<MutterKeyboard>(connectionName, session);
    return opened;
}

// Sends at most 89 releases: codes 1 to 88, then 100, which lies outside that range. Answers are
// ignored, so one failure does not keep the others from being tried. An empty `stop` is tested
// before the call, since calling an empty std::function throws.
void ReleaseMainBlock(RemoteKeyboard& keyboard, const std::function<bool()>& stop)
{
    constexpr std::uint32_t MainBlockLastKey = 88; // F12
    constexpr std::uint32_t EvdevRightAlt = 100;
    for (std::uint32_t key = 1; key <= MainBlockLastKey && !(stop && stop()); ++key)
        keyboard.Key(key, false);
    keyboard.Key(EvdevRightAlt, false);
}

} // namespace glypher::shell::remotedesktop

#include "RemoteKeyboard.moc"
