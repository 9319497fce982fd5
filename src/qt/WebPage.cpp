/*
 * Lets the operator serve the results on the network and shows viewers where to open them, as text
 * and as a QR code. Follow ties the page to a form and creates the service; until then Apply does
 * nothing. Afterwards a change of the switch, port or address runs Apply, which stores the
 * settings in the form, starts or stops the service and shows the addresses or the error. While it
 * serves, a timer rereads the machine's addresses, so the page keeps up when a network comes or
 * goes.
 */
#include "qt/WebPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "app/WebPageForm.h"
#include "net/LocalAddresses.h"
#include "net/QrCode.h"
#include "qt/Text.h"
#include "qt/WebServer.h"

namespace korvane {

namespace {

// The side of the QR code: the page's height less its margins, so the code is as large as it can be.
constexpr int kQrSide = 196;
// The white border a reader needs around the code, in modules.
constexpr int kQuietModules = 4;
constexpr int kAddressWatchMs = 5000;

QString AllAddresses() {
    return QStringLiteral("все адреса");
}

}  // namespace

WebPage::WebPage(QWidget* parent)
    : QWidget(parent),
      onOff_(new QCheckBox(QStringLiteral("Результаты в сети"))),
      port_(new QSpinBox),
      address_(new QComboBox),
      addresses_(new QLabel),
      qr_(new QLabel) {
    onOff_->setObjectName(QStringLiteral("webResultsBox"));
    port_->setObjectName(QStringLiteral("webPortBox"));
    port_->setRange(1, 65535);
    port_->setValue(8080);
    // Otherwise typing 8090 would report 8, 80 and 809 on the way, and each would restart the
    // server.
    port_->setKeyboardTracking(false);
    address_->setObjectName(QStringLiteral("webAddressBox"));
    address_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    addresses_->setObjectName(QStringLiteral("webAddressesLabel"));
    addresses_->setWordWrap(true);
    addresses_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addresses_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    qr_->setObjectName(QStringLiteral("webQrLabel"));
    qr_->setFixedSize(kQrSide, kQrSide);
    qr_->setAlignment(Qt::AlignCenter);

    auto* settings = new QGridLayout;
    settings->setContentsMargins(0, 0, 0, 0);
    settings->addWidget(onOff_, 0, 0, 1, 2);
    settings->addWidget(new QLabel(QStringLiteral("Порт:")), 1, 0);
    settings->addWidget(port_, 1, 1, Qt::AlignLeft);
    settings->addWidget(new QLabel(QStringLiteral("Адрес:")), 2, 0);
    settings->addWidget(address_, 2, 1, Qt::AlignLeft);
    settings->setColumnStretch(1, 1);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->addLayout(settings);
    left->addWidget(addresses_, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(left, 1);
    layout->addWidget(qr_, 0, Qt::AlignTop);

    FillAddressBox();
    ShowAddresses({}, 0);
    addressWatch_.setInterval(kAddressWatchMs);
    connect(&addressWatch_, &QTimer::timeout, this, [this] {
        // The box is refilled only when the shown addresses changed, since refilling clears it.
        const QStringList before = shown_;
        ShowAddresses(bound_, servedPort_);
        if (shown_ != before) FillAddressBox();
    });
}

WebPage::~WebPage() = default;

void WebPage::FillAddressBox() {
    // The current choice is carried over the refill. The first time the box is still empty, so its
    // data reads as empty text and the first item is chosen.
    ChooseAddress(address_->currentData().toString());
}

void WebPage::ChooseAddress(const QString& chosen) {
    // Clearing and filling move the current index; unblocked, each move would run Apply and
    // restart the server.
    const QSignalBlocker block(address_);
    address_->clear();
    address_->addItem(AllAddresses(), QString());
    for (const std::string& address : LocalIPv4Addresses())
        address_->addItem(qt::ToQt(address), qt::ToQt(address));
    address_->addItem(QStringLiteral("127.0.0.1 (только этот компьютер)"), QStringLiteral("127.0.0.1"));
    // An address the machine no longer has stays chosen, as the server is still bound to it; one kept
    // from the last run that it has not yet (the laptop joins the track's Wi-Fi later) stays too.
    if (!chosen.isEmpty() && address_->findData(chosen) < 0) address_->addItem(chosen, chosen);
    address_->setCurrentIndex(std::max(0, address_->findData(chosen)));
}

void WebPage::Follow(WebPageForm& form) {
    form_ = &form;
    service_ = std::make_unique<qt::WebService>(form.Live());
    // Comes before Apply, which writes the widgets' values back to the form: the constructor's
    // defaults, such as port 8080, would overwrite the form's settings.
    ShowForm();
    connect(onOff_, &QCheckBox::toggled, this, [this] { Apply(); });
    connect(port_, &QSpinBox::valueChanged, this, [this] { Apply(); });
    connect(address_, &QComboBox::currentIndexChanged, this, [this] { Apply(); });
    // A restored ride serves its live results on its own port again.
    settingsRestored_ = form.SettingsRestored().ConnectScoped([this] {
        // With switch and port unchanged, the running server is left alone.
        if (onOff_->isChecked() == form_->WebResults() && port_->value() == form_->WebPort()) return;
        ShowForm();
        Apply();
    });
    Apply();
}

// Signals are blocked so that several settings load without a restart for each; the caller applies
// them once afterwards.
void WebPage::ShowForm() {
    const QSignalBlocker blockOnOff(onOff_);
    const QSignalBlocker blockPort(port_);
    onOff_->setChecked(form_->WebResults());
    port_->setValue(form_->WebPort());
    ChooseAddress(qt::ToQt(form_->WebAddress()));
}

// 0 means not serving, also before Follow has made the service.
quint16 WebPage::ServedPort() const {
    return service_ && service_->Serving() ? service_->Port() : 0;
}

void WebPage::Apply() {
    if (!form_) return;
    form_->SetWebResults(onOff_->isChecked(), port_->value(), qt::ToCore(address_->currentData().toString()));
    // The watch stops first and starts again only after a successful start, so a timer tick cannot
    // replace the hint or an error with addresses.
    addressWatch_.stop();
    servedPort_ = 0;
    if (!onOff_->isChecked()) {
        service_->Stop();
        ShowAddresses({}, 0);
        return;
    }
    // The item's data is taken, not its label, which may carry extra words.
    const QString bound = address_->currentData().toString();
    const auto port = static_cast<quint16>(port_->value());
    const QString error = service_->Start(bound, port);
    if (!error.isEmpty()) {
        shown_.clear();
        addresses_->setStyleSheet(QStringLiteral("color: #b00020;"));
        addresses_->setText(error);
        ShowQr({});
        return;
    }
    // The server starts with the race as it stands now.
    form_->PublishLiveResults(true);
    // Kept for the watch, which shows what the server was started with.
    bound_ = bound;
    servedPort_ = port;
    ShowAddresses(bound, port);
    addressWatch_.start();
}

// Port 0 stands for switched off and shows the hint. The style is reset because a failed start
// leaves the text red.
void WebPage::ShowAddresses(const QString& bound, quint16 port) {
    addresses_->setStyleSheet(QString());
    shown_.clear();
    if (port == 0) {
        addresses_->setText(
            QStringLiteral("Включите, и зрители откроют результаты заезда на телефоне: "
                           "компьютер и телефон в одной сети Wi-Fi."));
        ShowQr({});
        return;
    }
    for (const std::string& address : PageAddresses(LocalIPv4Addresses(), qt::ToCore(bound), port))
        shown_ << qt::ToQt(address);
    // The server keeps running here; the watch shows an address within about five seconds of its
    // appearing.
    if (shown_.isEmpty()) {
        addresses_->setText(QStringLiteral("У компьютера нет адреса в сети: подключите его к Wi-Fi"));
        ShowQr({});
        return;
    }
    addresses_->setText(QStringLiteral("Откройте на телефоне:\n") + shown_.join(QLatin1Char('\n')));
    // A code holds one address, so the first is taken.
    ShowQr(shown_.front());
}

void WebPage::ShowQr(const QString& text) {
    const std::optional<QrCode> code = text.isEmpty() ? std::nullopt : EncodeQr(qt::ToCore(text));
    if (!code) {
        qr_->clear();
        return;
    }
    const int modules = code->size + 2 * kQuietModules;
    // Whole pixels per module keep the edges sharp: 25 modules plus the border make 33, 196 / 33
    // gives 5, and the image is 165 pixels wide, centred in the label.
    const int scale = std::max(1, kQrSide / modules);
    QImage image(modules * scale, modules * scale, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->size; ++y) {
        for (int x = 0; x < code->size; ++x) {
            // Only dark modules are painted, shifted past the border; the white fill already gives
            // the rest.
            if (code->Dark(x, y))
                painter.fillRect((x + kQuietModules) * scale, (y + kQuietModules) * scale, scale, scale,
                                 Qt::black);
        }
    }
    // The painter has to let go of the image before it is read into a pixmap.
    painter.end();
    qr_->setPixmap(QPixmap::fromImage(image));
}

}  // namespace korvane
