/*
 * Serves the live results over HTTP and pushes news to the open event streams. WebGate vets a new
 * connection, then WebServer keeps one entry per socket that decides how long it may stay and how
 * much it may send or leave unread. A request is answered with a built-in resource, the race as
 * JSON, or a stream that stays open. News goes from the publishing thread through a mutex-guarded
 * relay to a queued call, since the sockets, the timer and the caches belong to the server's
 * thread. WebService makes its own calls on that thread too, and waits for them.
 */
#include "qt/WebServer.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaObject>
#include <QTcpSocket>
#include <QUrl>
#include <utility>

#include "net/RaceJson.h"

namespace korvane::qt {

namespace {

using Status = QHttpServerResponder::StatusCode;

// A stream's reader reconnects this soon after the stream breaks.
const char* const kRetry = "retry: 2000\n\n";
const char* const kKeepAlive = ":\n\n";
constexpr int kSweepMs = 250;

QByteArray MethodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        default:
            return "OTHER";
    }
}

// The request's path and query as sent, percent-encoded.
QByteArray Target(const QHttpServerRequest& request) {
    const QUrl url = request.url();
    QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toUtf8();
    return target;
}

QByteArray ErrorText(int status) {
    switch (status) {
        case 400:
            return "Неверный запрос\n";
        case 405:
            return "Здесь можно только читать: GET или HEAD\n";
        default:
            return "Такой страницы нет\n";
    }
}

QByteArray Bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Every answer forbids pages and scripts from elsewhere and guessing at the content's type.
void WriteCommonHeaders(QHttpServerResponder& responder) {
    responder.writeHeader("Content-Security-Policy", "default-src 'self'");
    responder.writeHeader("X-Content-Type-Options", "nosniff");
}

void Answer(QHttpServerResponder& responder, int status, const QByteArray& type, const QByteArray& body,
            bool withBody, bool fresh) {
    responder.writeStatusLine(static_cast<Status>(status));
    responder.writeHeader("Content-Type", type);
    // A HEAD still states the length a GET would get: for a 1200-byte body it says 1200 and sends
    // none.
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    responder.writeHeader("Cache-Control", fresh ? "no-store" : "no-cache");
    WriteCommonHeaders(responder);
    if (status == 405) responder.writeHeader("Allow", Bytes(kAllowedMethods));
    // The headers end with the body's start; a HEAD has none after them.
    responder.writeBody(withBody ? body : QByteArray());
}

QString ListenError(QAbstractSocket::SocketError error, quint16 port, const QString& address) {
    switch (error) {
        case QAbstractSocket::AddressInUseError:
            return QStringLiteral("Порт %1 занят другой программой: выберите другой").arg(port);
        case QAbstractSocket::SocketAccessError:
            return QStringLiteral("Порт %1 недоступен программе: выберите порт от 1024").arg(port);
        case QAbstractSocket::SocketAddressNotAvailableError:
            return QStringLiteral("Адреса %1 у компьютера больше нет").arg(address);
        default:
            return QStringLiteral("Не удалось открыть порт %1").arg(port);
    }
}

}  // namespace

WebGate::WebGate(ConnectionLimits& limits, QObject* parent) : QTcpServer(parent), limits_(limits) {}

void WebGate::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // An IPv4 peer reaching a socket that also listens on IPv6 shows up in IPv4-mapped form.
    // Reduced to plain IPv4, one phone has one text, so its connections are not counted under two
    // spellings.
    QHostAddress peer = socket->peerAddress();
    bool ipv4 = false;
    const quint32 v4 = peer.toIPv4Address(&ipv4);
    if (ipv4) peer = QHostAddress(v4);
    const QString address = peer.toString();
    // A yes must be matched by one Release, which the destroyed handler set up in WebServer::Admit
    // makes. After a no there is none, so the socket is simply deleted.
    if (!limits_.Admit(address.toStdString())) {
        // Closed before a byte is read: a flood of connections costs no more than its accepts.
        socket->abort();
        delete socket;
        return;
    }
    // The signal is delivered directly, so WebServer::Admit has its entry and its readyRead
    // handler in place before the HTTP server can take the socket from the queue.
    emit Admitted(socket, address);
    addPendingConnection(socket);
}

WebServer::WebServer(LiveResults& results, WebLimits limits, QObject* parent)
    : QAbstractHttpServer(parent), results_(results), limits_(limits) {
    sweep_.setInterval(kSweepMs);
    connect(&sweep_, &QTimer::timeout, this, &WebServer::Sweep);
}

WebServer::~WebServer() {
    Close();
}

QString WebServer::Listen(const QHostAddress& address, quint16 port) {
    Close();
    RaiseOpenFileLimit(limits_.Limits().connections);
    auto* gate = new WebGate(limits_, this);
    connect(gate, &WebGate::Admitted, this, &WebServer::Admit);
    // A crowd of phones opening the page at once waits in the queue rather than being turned away.
    gate->setListenBacklogSize(1024);
    if (!gate->listen(address, port)) {
        const QString error = ListenError(gate->serverError(), port, address.toString());
        delete gate;
        return error;
    }
    gate_ = gate;
    bind(gate_);
    sweep_.start();
    return {};
}

void WebServer::Close() {
    sweep_.stop();
    const QList<QTcpSocket*> sockets = connections_.keys();
    for (QTcpSocket* socket : sockets) socket->abort();
    delete gate_;
    gate_ = nullptr;
}

quint16 WebServer::Port() const {
    return gate_ ? gate_->serverPort() : 0;
}

int WebServer::Streams() const {
    int streams = 0;
    for (const Connection& c : connections_) streams += c.streaming ? 1 : 0;
    return streams;
}

void WebServer::Admit(QTcpSocket* socket, const QString& address) {
    Connection& c = connections_[socket];
    c.address = address;
    c.waiting.start();
    c.sinceWrite.start();
    // The request's bytes are counted before the HTTP server reads them: connected first, this runs
    // first. Beyond what a request may hold, the socket's buffer takes no more.
    socket->setReadBufferSize(static_cast<qint64>(limits_.Limits().requestBytes));
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Received(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Tied to the socket's destruction rather than to one way of closing, and erasing the entry
    // keeps the address from being released twice. The socket is half gone here: its pointer
    // serves only as a key and must not be dereferenced.
    connect(socket, &QObject::destroyed, this, [this, socket] {
        const auto it = connections_.find(socket);
        if (it == connections_.end()) return;
        limits_.Release(it->address.toStdString());
        connections_.erase(it);
    });
}

void WebServer::Received(QTcpSocket* socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    // The sum covers one request, however many pieces it comes in, until handleRequest zeroes it.
    // The read buffer is capped at the same figure, so one burst can reach the limit but not pass
    // it: hence >= below.
    it->bytes += static_cast<std::size_t>(socket->bytesAvailable());
    // No route takes a body, so a request this large is no reader's; the socket's buffer, full, would take
    // no more of it.
    if (it->streaming || it->bytes >= limits_.Limits().requestBytes) {
        // Nothing more is read of it: the HTTP server's own reader, connected after this one, is cut off.
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        socket->abort();
    }
}

void WebServer::Sweep() {
    const WebLimits& limits = limits_.Limits();
    const QList<QTcpSocket*> sockets = connections_.keys();
    for (QTcpSocket* socket : sockets) {
        const auto it = connections_.find(socket);
        if (it == connections_.end()) continue;
        if (!it->streaming) {
            // A request that does not arrive in time, or a kept connection with nothing more to ask.
            if (it->waiting.elapsed() > limits.requestTime.count()) socket->abort();
        } else if (it->sinceWrite.elapsed() > limits.keepAlive.count()) {
            WriteToStream(socket, kKeepAlive);
        }
    }
}

void WebServer::WriteToStream(QTcpSocket* socket, const QByteArray& message) {
    const auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    // A reader that does not read would make the server keep every update for it.
    if (socket->bytesToWrite() + message.size() > static_cast<qint64>(limits_.Limits().unsentBytes)) {
        socket->abort();
        return;
    }
    socket->write(message);
    it->sinceWrite.restart();
}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const auto it = connections_.find(socket);
    if (it != connections_.end()) {
        // The next request on a kept connection starts with a full time allowance and a zero byte
        // count.
        it->waiting.restart();
        it->bytes = 0;
    }
    const WebAnswer answer =
        RouteRequest(MethodName(request.method()).toStdString(), Target(request).toStdString());
    QHttpServerResponder responder = makeResponder(request, socket);
    if (!answer.resource) {
        Answer(responder, answer.status, "text/plain; charset=utf-8", ErrorText(answer.status),
               answer.withBody, true);
        return true;
    }
    const WebResource resource = *answer.resource;
    const QByteArray type = Bytes(ContentType(resource));
    if (resource == WebResource::Events && answer.withBody) {
        // Written without Content-Length, since the stream has no end known in advance; the
        // connection stays open for WriteToStream.
        responder.writeStatusLine(Status::Ok);
        responder.writeHeader("Content-Type", type);
        responder.writeHeader("Cache-Control", "no-store");
        WriteCommonHeaders(responder);
        // The stream starts with the race as it stands; every publish after it follows.
        responder.writeBody(QByteArray(kRetry) + Bytes(SseMessage("race", results_.Current()->version,
                                                                  RaceJson(*results_.Current()))));
        if (it != connections_.end()) {
            // From here Sweep swaps the request deadline for keep-alives, and Published includes
            // this socket. Published runs on this same thread, so it cannot slip in between the
            // first message and this flag.
            it->streaming = true;
            it->sinceWrite.restart();
        }
        return true;
    }
    if (resource == WebResource::Events) {
        responder.writeStatusLine(Status::Ok);
        responder.writeHeader("Content-Type", type);
        WriteCommonHeaders(responder);
        responder.writeBody(QByteArray());
        return true;
    }
    const bool race = resource == WebResource::Race;
    Answer(responder, 200, type, race ? RaceBody() : Resource(resource), answer.withBody, race);
    return true;
}

void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    QHttpServerResponder responder = makeResponder(request, socket);
    Answer(responder, 404, "text/plain; charset=utf-8", ErrorText(404), true, true);
}

QByteArray WebServer::Resource(WebResource resource) {
    const int key = static_cast<int>(resource);
    const auto it = resources_.constFind(key);
    if (it != resources_.constEnd()) return *it;
    QFile file(QStringLiteral(":/web/") + QString::fromLatin1(Bytes(ResourceName(resource))));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    resources_.insert(key, bytes);
    return bytes;
}

const QByteArray& WebServer::RaceBody() {
    const std::shared_ptr<const RaceSnapshot> now = results_.Current();
    // Comparing pointers is enough because bodyOf_ keeps the old snapshot alive: its address
    // cannot be reused by a new one. The returned reference shows this text only until a later
    // call replaces it.
    if (now != bodyOf_) {
        bodyOf_ = now;
        body_ = Bytes(RaceJson(*now));
    }
    return body_;
}

void WebServer::PostPublished() {
    // exchange returns the old value: the first publish posts the call, and those that follow
    // before it runs see true and leave, so a burst of five posts one.
    if (newsPending_.exchange(true)) return;
    QMetaObject::invokeMethod(this, &WebServer::Published, Qt::QueuedConnection);
}

QByteArray WebServer::NewsMessage() {
    const std::shared_ptr<const RaceSnapshot> now = results_.Current();
    // One pair of counters does for all streams, as a new reader gets the whole race from
    // handleRequest. Say version 7 with results 3 went out last: version 8 with results 3 sends a
    // clock message, version 9 with results 4 the race, and version 9 again nothing.
    if (now->version == streamedVersion_) return {};
    QByteArray message;
    // A clock's second alone is a small message; new standings send the whole race.
    if (now->resultsVersion != streamedResults_) {
        const QByteArray& body = RaceBody();
        message = Bytes(SseMessage(
            "race", now->version, std::string_view(body.constData(), static_cast<std::size_t>(body.size()))));
    } else {
        message = Bytes(SseMessage("clock", now->version, ClockJson(*now)));
    }
    streamedVersion_ = now->version;
    streamedResults_ = now->resultsVersion;
    return message;
}

void WebServer::Published() {
    // Cleared before the snapshot is read, so a publish landing after this posts another call.
    // Cleared afterwards, a publish between the read and the clearing would post nothing, and its
    // news would wait for the next one.
    newsPending_.store(false);
    const QByteArray message = NewsMessage();
    if (message.isEmpty()) return;
    const QList<QTcpSocket*> sockets = connections_.keys();
    for (QTcpSocket* socket : sockets) {
        const auto it = connections_.constFind(socket);
        if (it != connections_.constEnd() && it->streaming) WriteToStream(socket, message);
    }
}

WebService::WebService(LiveResults& results, WebLimits limits)
    : results_(results), server_(new WebServer(results, limits)) {
    thread_.setObjectName(QStringLiteral("korvane-web"));
    server_->moveToThread(&thread_);
    thread_.start();
}

WebService::~WebService() {
    Stop();
    WebServer* server = server_;
    // Deleted on its own thread, where its timer and sockets live. That thread's event loop must
    // still be running to take the call, so quit comes after.
    QMetaObject::invokeMethod(
        server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QString WebService::Start(const QString& address, quint16 port) {
    Stop();
    const QHostAddress host = address.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(address);
    QString error;
    WebServer* server = server_;
    // Must not be reached from the server's own thread, where a blocking call to itself would
    // deadlock. The wait is also what lets the lambda use host, port and error by reference.
    QMetaObject::invokeMethod(
        server, [&] { error = server->Listen(host, port); }, Qt::BlockingQueuedConnection);
    if (!error.isEmpty()) return error;
    {
        const std::lock_guard lock(relay_->mutex);
        relay_->server = server_;
    }
    // The publishing thread hands the news to the server's and goes on at once.
    results_.SetListener([relay = relay_] {
        // The listener shares ownership of the relay and does not touch this object, so a call
        // still under way on the publishing thread finds a live mutex even while the service goes
        // away.
        const std::lock_guard lock(relay->mutex);
        if (relay->server) relay->server->PostPublished();
    });
    serving_ = true;
    return {};
}

void WebService::Stop() {
    results_.SetListener({});
    {
        // Waits out a listener call that holds the lock; one that takes it later sees null. After
        // this block no publish can reach the server through the relay, which is what lets the
        // destructor delete it.
        const std::lock_guard lock(relay_->mutex);
        relay_->server = nullptr;
    }
    if (!serving_) return;
    WebServer* server = server_;
    QMetaObject::invokeMethod(
        server, [server] { server->Close(); }, Qt::BlockingQueuedConnection);
    serving_ = false;
}

quint16 WebService::Port() const {
    quint16 port = 0;
    WebServer* server = server_;
    QMetaObject::invokeMethod(
        server, [&] { port = server->Port(); }, Qt::BlockingQueuedConnection);
    return port;
}

}  // namespace korvane::qt
