#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "net/ConnectionLimits.h"
#include "net/LiveResults.h"
#include "net/WebRoutes.h"

class QHttpServerResponder;
class QTcpSocket;

namespace korvane::qt {

// The listening socket of the live results: it asks whether a connection is admitted, by the group of
// addresses it comes from (see ClientGroup), before the HTTP server reads a byte of it, and closes it
// at once otherwise.
class WebGate : public QTcpServer {
    Q_OBJECT
  public:
    using Admit = std::function<bool(QTcpSocket* socket, const QString& group)>;
    WebGate(Admit admit, QObject* parent);

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    Admit admit_;
};

// An answer as the server writes it.
struct WebReply {
    int status = 200;
    QByteArray type;
    QByteArray body;
    // False for HEAD: the headers alone.
    bool withBody = true;
    // no-store for what changes with the race; the rest is revalidated by its tag.
    bool fresh = true;
    QByteArray tag;
    // The connection closes once the answer is sent.
    bool close = false;
};

// The live results served over HTTP with Qt HttpServer, on the thread the object lives on: the page
// and its style and script built into the program, the race as JSON and as an event stream; GET and
// HEAD only, fixed routes. Qt HttpServer 6.4 parses the requests; it limits neither their size nor
// their time nor the connections, so this class does: a request must arrive whole within its bytes and
// its time, a stream whose reader does not read is dropped, and the connections are shared among the
// clients (ConnectionLimits). Qt neither closes a connection the client asks to close nor answers an
// Upgrade cleanly, so this class does that too.
class WebServer : public QAbstractHttpServer {
    Q_OBJECT
  public:
    explicit WebServer(LiveResults& results, WebLimits limits = {}, QObject* parent = nullptr);
    ~WebServer() override;

    // Starts listening; "" when it does, else what went wrong, in Russian.
    QString Listen(const QHostAddress& address, quint16 port);
    void Close();
    quint16 Port() const;
    int Connections() const { return limits_.Open(); }
    int Streams() const;

    // A new snapshot was published: the streams are told. Runs on the server's thread; a run of
    // publishes while it waits is one call.
    void Published();
    // For the publishing thread: posts Published unless a call is already on its way.
    void PostPublished();

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    struct Connection {
        std::string group;
        QElapsedTimer opened;
        // Since the connection opened or its last request was answered.
        QElapsedTimer waiting;
        std::size_t bytes = 0;
        // The request's line has been seen, and it asked for HTTP/1.0, which closes after the answer.
        bool lineSeen = false;
        bool http10 = false;
        bool streaming = false;
        QElapsedTimer sinceWrite;
    };

    bool Admit(QTcpSocket* socket, const QString& group);
    void Follow(QTcpSocket* socket, const std::string& group);
    // Closes the connection of the group that is the least loss: idle the longest, else a stream
    // that lags the most, else the oldest.
    void Evict(const std::string& group);
    void SeeRequestLine(QTcpSocket* socket, Connection& connection);
    void Received(QTcpSocket* socket);
    void Sweep();
    void WriteToStream(QTcpSocket* socket, const QByteArray& message);
    void StartStream(QHttpServerResponder& responder, QTcpSocket* socket);
    // What a stream starts with: the race as it stands.
    QByteArray StreamStart();
    // The answer to a request that is not the start of a stream.
    WebReply ReplyTo(const WebAnswer& answer, const QHttpServerRequest& request);
    QByteArray Resource(WebResource resource);
    // The page with the current snapshot written in, made once per snapshot.
    const QByteArray& PageBody();
    // The messages of the current snapshot, made once per snapshot for every reader.
    const QByteArray& RaceBody();
    QByteArray NewsMessage();

    LiveResults& results_;
    ConnectionLimits limits_;
    WebGate* gate_ = nullptr;
    QHash<QTcpSocket*, Connection> connections_;
    // A child, so it moves to the server's thread with it.
    QTimer sweep_{this};
    QHash<int, QByteArray> resources_;
    std::shared_ptr<const RaceSnapshot> bodyOf_;
    QByteArray body_;
    std::shared_ptr<const RaceSnapshot> pageOf_;
    QByteArray page_;
    std::uint64_t streamedVersion_ = 0;
    std::uint64_t streamedResults_ = 0;
    std::atomic<bool> newsPending_{false};
};

// The live results server on a thread of its own, for the window: the race loop only publishes, and
// whatever the readers do, they never hold the loop.
class WebService {
  public:
    explicit WebService(LiveResults& results, WebLimits limits = {});
    ~WebService();
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    // Starts (or restarts) serving on `address` ("" for all addresses) and `port`, and listens to the
    // publishes; "" when it serves, else what went wrong, in Russian.
    QString Start(const QString& address, quint16 port);
    void Stop();
    bool Serving() const { return serving_; }
    quint16 Port() const;

  private:
    struct Relay {
        std::mutex mutex;
        WebServer* server = nullptr;
    };

    LiveResults& results_;
    QThread thread_;
    WebServer* server_;
    std::shared_ptr<Relay> relay_ = std::make_shared<Relay>();
    bool serving_ = false;
};

}  // namespace korvane::qt
