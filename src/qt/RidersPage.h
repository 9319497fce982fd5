#pragma once

#include <QString>
#include <QWidget>

#include "ride/StartList.h"
#include "ui/Signal.h"

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace korvane {

class RidersPageForm;

// The "Участники" page: the event's name, and the start list of the form it follows as a table of
// number, name and class/team, edited in place, sorted by number; rows added and removed; a list
// imported from a CSV or text file and exported as UTF-8 CSV. The list and its rules are the form's
// and the start list's; the page shows them and passes on what the operator does.
class RidersPage : public QWidget {
    Q_OBJECT

  public:
    explicit RidersPage(RidersPageForm& form, QWidget* parent = nullptr);

    QTableWidget* Table() const { return table_; }
    QLineEdit* EventName() const { return eventName_; }

    // What the import button does once a file is picked. False when nothing changed (the reason was
    // shown).
    bool ImportFile(const QString& path);
    void AddRider();
    void RemoveSelected();

  private:
    void Reload();
    void CellEdited(int row, int column);
    void Keep(StartList list);

    RidersPageForm& form_;
    QLineEdit* eventName_;
    QTableWidget* table_;
    QPushButton* addButton_;
    QPushButton* removeButton_;
    QPushButton* importButton_;
    QPushButton* exportButton_;
    bool reloading_ = false;
    // The page may go before the form.
    ui::Connection startListChanged_;
    ui::Connection settingsRestored_;
};

}  // namespace korvane
