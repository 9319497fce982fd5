#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "ui/Signal.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace korvane {

class WebPageForm;

namespace qt {
class WebService;
}

// The "Сеть" page: turns the live results on and off, chooses the port and the address they are
// served on, and shows the addresses to type on a phone with the QR code of the first.
class WebPage : public QWidget {
    Q_OBJECT

  public:
    explicit WebPage(QWidget* parent = nullptr);
    ~WebPage() override;

    // Takes the form's choice of serving, port and address (serving from the start when it is on) and
    // keeps it in the form.
    void Follow(WebPageForm& form);

    QCheckBox* OnOff() const { return onOff_; }
    QSpinBox* PortBox() const { return port_; }
    QComboBox* AddressBox() const { return address_; }
    QLabel* AddressesLabel() const { return addresses_; }
    QLabel* QrLabel() const { return qr_; }
    // The addresses shown, as typed on a phone.
    const QStringList& Addresses() const { return shown_; }
    quint16 ServedPort() const;

  private:
    void Apply();
    // The form's choice shown in the box and the port field, without applying it.
    void ShowForm();
    void ShowAddresses(const QString& bound, quint16 port);
    void ShowQr(const QString& text);
    void FillAddressBox();
    // Lists the machine's addresses anew with `chosen` ("" for all) the current entry.
    void ChooseAddress(const QString& chosen);

    WebPageForm* form_ = nullptr;
    std::unique_ptr<qt::WebService> service_;
    QCheckBox* onOff_;
    QSpinBox* port_;
    QComboBox* address_;
    QLabel* addresses_;
    QLabel* qr_;
    QStringList shown_;
    // While serving, the machine's addresses are looked at again: a laptop joins the track's Wi-Fi after
    // the program has started.
    QTimer addressWatch_{this};
    QString bound_;
    quint16 servedPort_ = 0;
    // The page may go before the form.
    ui::Connection settingsRestored_;
};

}  // namespace korvane
