#include "qt/WebServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaObject>
#include <QTcpSocket>
#include <QUrl>
#include <utility>

#include "net/RaceJson.h"
#include "net/RacePage.h"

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

// A header of the request, its name in any letter case; "" when it has none.
QByteArray Header(const QHttpServerRequest& request, const QByteArray& name) {
    for (const auto& [key, value] : request.headers())
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

bool HasToken(const QByteArray& list, const QByteArray& token) {
    for (const QByteArray& item : list.split(','))
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// A validator of the bytes, so a reload asks whether they changed rather than fetching them again.
QByteArray EntityTag(const QByteArray& body) {
    return '"' + QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex().left(20) + '"';
}

WebReply MakeReply(int status, const QByteArray& type, const QByteArray& body, bool withBody) {
    WebReply reply;
    reply.status = status;
    reply.type = type;
    reply.body = body;
    reply.withBody = withBody;
    return reply;
}

void Answer(QHttpServerResponder& responder, const WebReply& reply) {
    responder.writeStatusLine(static_cast<Status>(reply.status));
    if (reply.status != 304) {
        responder.writeHeader("Content-Type", reply.type);
        responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    }
    responder.writeHeader("Cache-Control", reply.fresh ? "no-store" : "no-cache");
    if (!reply.tag.isEmpty()) responder.writeHeader("ETag", reply.tag);
    WriteCommonHeaders(responder);
    if (reply.status == 405) responder.writeHeader("Allow", Bytes(kAllowedMethods));
    if (reply.close) responder.writeHeader("Connection", "close");
    // The headers end with the body's start; a HEAD has none after them.
    responder.writeBody(reply.withBody && reply.status != 304 ? reply.body : QByteArray());
}

// Closes the connection once the answer is sent, after Qt's handler is done with the socket.
void CloseAfterAnswer(QTcpSocket* socket) {
    QMetaObject::invokeMethod(
        socket, [socket] { socket->disconnectFromHost(); }, Qt::QueuedConnection);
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

WebGate::WebGate(Admit admit, QObject* parent) : QTcpServer(parent), admit_(std::move(admit)) {}

void WebGate::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QHostAddress peer = socket->peerAddress();
    bool ipv4 = false;
    const quint32 v4 = peer.toIPv4Address(&ipv4);
    if (ipv4) peer = QHostAddress(v4);
    const QString group = QString::fromStdString(ClientGroup(peer.toString().toStdString()));
    if (!admit_(socket, group)) {
        // Closed before a byte is read: a flood of connections costs no more than its accepts.
        socket->abort();
        delete socket;
        return;
    }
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
    auto* gate =
        new WebGate([this](QTcpSocket* socket, const QString& group) { return Admit(socket, group); }, this);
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

bool WebServer::Admit(QTcpSocket* socket, const QString& group) {
    const std::string key = group.toStdString();
    const ConnectionLimits::Admission admission = limits_.Admit(key);
    if (!admission.admitted) return false;
    if (admission.evictFrom) Evict(*admission.evictFrom);
    Follow(socket, key);
    return true;
}

void WebServer::Follow(QTcpSocket* socket, const std::string& group) {
    Connection& c = connections_[socket];
    c.group = group;
    c.opened.start();
    c.waiting.start();
    c.sinceWrite.start();
    // The request's bytes are counted before the HTTP server reads them: connected first, this runs
    // first. Beyond what a request may hold, the socket's buffer takes no more.
    socket->setReadBufferSize(static_cast<qint64>(limits_.Limits().requestBytes));
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Received(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] {
        const auto it = connections_.find(socket);
        if (it == connections_.end()) return;
        limits_.Release(it->group);
        connections_.erase(it);
    });
}

void WebServer::Evict(const std::string& group) {
    QTcpSocket* victim = nullptr;
    std::pair<int, qint64> worst{-1, -1};
    for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
        if (it->group != group) continue;
        QTcpSocket* socket = it.key();
        const std::pair<int, qint64> rank = !it->streaming ? std::pair<int, qint64>{2, it->waiting.elapsed()}
                                            : socket->bytesToWrite() > 0
                                                ? std::pair<int, qint64>{1, socket->bytesToWrite()}
                                                : std::pair<int, qint64>{0, it->opened.elapsed()};
        if (rank > worst) {
            worst = rank;
            victim = socket;
        }
    }
    if (!victim) return;
    // Already counted out by the limits: its end must not be counted again.
    connections_.remove(victim);
    victim->abort();
}

void WebServer::SeeRequestLine(QTcpSocket* socket, Connection& c) {
    // Only the first line tells the version; a request's line is never longer than the request.
    const QByteArray head = socket->peek(static_cast<qint64>(limits_.Limits().requestBytes));
    const qsizetype end = head.indexOf("\r\n", head.startsWith("\r\n") ? 2 : 0);
    if (end < 0) return;
    c.lineSeen = true;
    c.http10 = head.left(end).endsWith(" HTTP/1.0");
}

void WebServer::Received(QTcpSocket* socket) {
    const auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    if (!it->lineSeen && !it->streaming) SeeRequestLine(socket, *it);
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
    bool http10 = false;
    if (it != connections_.end()) {
        http10 = it->http10;
        it->waiting.restart();
        it->bytes = 0;
        it->lineSeen = false;
    }
    const WebAnswer answer =
        RouteRequest(MethodName(request.method()).toStdString(), Target(request).toStdString());
    // Qt drops a connection that asks for another protocol once the answer is written: the answer is
    // whole, and says so.
    const bool upgrade = !Header(request, "Upgrade").isEmpty();
    QHttpServerResponder responder = makeResponder(request, socket);
    if (answer.resource == WebResource::Events && answer.withBody && !upgrade) {
        // A stream lasts as long as its connection, whatever the request said of the connection's end.
        StartStream(responder, socket);
        return true;
    }
    WebReply reply = ReplyTo(answer, request);
    reply.close = upgrade || http10 || HasToken(Header(request, "Connection"), "close");
    if (reply.close) CloseAfterAnswer(socket);
    Answer(responder, reply);
    return true;
}

void WebServer::StartStream(QHttpServerResponder& responder, QTcpSocket* socket) {
    responder.writeStatusLine(Status::Ok);
    responder.writeHeader("Content-Type", Bytes(ContentType(WebResource::Events)));
    responder.writeHeader("Cache-Control", "no-store");
    WriteCommonHeaders(responder);
    // The stream starts with the race as it stands; every publish after it follows.
    responder.writeBody(StreamStart());
    const auto it = connections_.find(socket);
    if (it == connections_.end()) return;
    it->streaming = true;
    it->sinceWrite.restart();
}

QByteArray WebServer::StreamStart() {
    const std::shared_ptr<const RaceSnapshot> now = results_.Current();
    return QByteArray(kRetry) + Bytes(SseMessage("race", now->version, RaceJson(*now)));
}

WebReply WebServer::ReplyTo(const WebAnswer& answer, const QHttpServerRequest& request) {
    if (!answer.resource)
        return MakeReply(answer.status, "text/plain; charset=utf-8", ErrorText(answer.status),
                         answer.withBody);
    const WebResource resource = *answer.resource;
    const QByteArray type = Bytes(ContentType(resource));
    switch (resource) {
        case WebResource::Events:
            // A stream that cannot go on: the race as it stands, and the reader comes back for more.
            return MakeReply(200, type, StreamStart(), answer.withBody);
        case WebResource::Race:
            return MakeReply(200, type, RaceBody(), answer.withBody);
        default:
            break;
    }
    WebReply reply = MakeReply(200, type, resource == WebResource::Page ? PageBody() : Resource(resource),
                               answer.withBody);
    reply.fresh = false;
    reply.tag = EntityTag(reply.body);
    if (HasToken(Header(request, "If-None-Match"), reply.tag)) reply.status = 304;
    return reply;
}

void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Qt comes here after a WebSocket upgrade that handleRequest has answered already: a second
    // answer would follow the first on a connection that is closing.
    if (!Header(request, "Upgrade").isEmpty()) return;
    QHttpServerResponder responder = makeResponder(request, socket);
    Answer(responder, MakeReply(404, "text/plain; charset=utf-8", ErrorText(404), true));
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

const QByteArray& WebServer::PageBody() {
    const std::shared_ptr<const RaceSnapshot> now = results_.Current();
    if (now != pageOf_ || page_.isEmpty()) {
        pageOf_ = now;
        const QByteArray page = Resource(WebResource::Page);
        page_ = Bytes(
            RacePageHtml(std::string_view(page.constData(), static_cast<std::size_t>(page.size())), *now));
    }
    return page_;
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
