/*
 * Checks a table model laid over a string grid whose row 0 supplies the horizontal header, so
 * model row r stands for grid row r + 1. Each test starts from a new grid and model, then drives
 * one side and looks at the other: edits go in through the model and are read back from the grid,
 * while grid changes are watched through the model's signals. Writes made through the model pass
 * through a callback that counts them, which shows whether a refused edit ran anything.
 */
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "qt/StringGridModel.h"
#include "qt/Text.h"

using namespace korvane;

class StringGridModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ui::StringGrid> grid;
    // Declared after the grid it refers to, so implicit destruction also releases the model first,
    // the order cleanup() follows explicitly.
    std::unique_ptr<qt::StringGridModel> model;
    int runs = 0;

  private slots:
    // Qt Test calls this before every test function and again for each data row, so neither cell
    // text nor the run count carries over. Five grid rows leave four model rows once the header is
    // taken off.
    void init() {
        grid = std::make_unique<ui::StringGrid>("passLog", 2, 5);
        grid->SetCell(0, 0, "Участник №");
        grid->SetCell(1, 0, "Время");
        runs = 0;
        // The runner must call the action itself, because the edit happens inside it; counting
        // alone would leave the cell unchanged.
        model = std::make_unique<qt::StringGridModel>(*grid, [this](const std::function<void()>& action) {
            ++runs;
            action();
        });
    }
    void cleanup() {
        model.reset();
        grid.reset();
    }

    void headerRowIsTheHeaderAndNoItem() {
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->rowCount(), 4);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Участник №"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Время"));
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int col = 0; col < model->columnCount(); ++col) {
                QVERIFY(model->flags(model->index(row, col)) & Qt::ItemIsEditable);
                QCOMPARE(model->index(row, col).data().toString(), QString());
            }
        }
    }

    void editGoesToTheCellThroughTheRunner() {
        QVERIFY(model->setData(model->index(0, 0), QStringLiteral("7")));
        QCOMPARE(grid->Cell(0, 1), std::string("7"));
        QCOMPARE(grid->Cell(0, 0), std::string("Участник №"));
        QCOMPARE(runs, 1);
        QCOMPARE(model->index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("7"));
    }

    // Only an edit of a cell reaches the grid: an index of no cell, or another role than the edit's, is
    // refused and runs nothing.
    void onlyAnEditOfACellReachesTheGrid_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("taken");
        QTest::newRow("edit of a cell") << 3 << 1 << int(Qt::EditRole) << true;
        QTest::newRow("below the last row") << 4 << 0 << int(Qt::EditRole) << false;
        QTest::newRow("beyond the columns") << 0 << 2 << int(Qt::EditRole) << false;
        QTest::newRow("display role") << 0 << 0 << int(Qt::DisplayRole) << false;
        QTest::newRow("check state") << 0 << 0 << int(Qt::CheckStateRole) << false;
    }
    void onlyAnEditOfACellReachesTheGrid() {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(int, role);
        QFETCH(bool, taken);
        QCOMPARE(model->setData(model->index(row, col), QStringLiteral("5"), role), taken);
        QCOMPARE(runs, taken ? 1 : 0);
        // The bounds are inclusive on purpose: they reach one row and one column past the 5 by 2
        // grid, where text can be stored unseen, so a stray write there is caught too.
        for (int r = 0; r <= 5; ++r) {
            for (int c = 0; c <= 2; ++c) {
                // For the accepted edit at model row 3, column 1, only Cell(1, 4) may hold the
                // text.
                const bool written = taken && r == row + 1 && c == col;
                QCOMPARE(grid->Cell(c, r) == "5", written);
            }
        }
    }

    void cellChangeRepaintsThatCellOnly_data() {
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("cells");
        QTest::addColumn<int>("headers");
        QTest::newRow("data cell") << 1 << 3 << 1 << 0;
        QTest::newRow("header cell") << 1 << 0 << 0 << 1;
        QTest::newRow("beyond the columns") << 2 << 1 << 0 << 0;
        QTest::newRow("beyond the rows") << 0 << 5 << 0 << 0;
    }
    void cellChangeRepaintsThatCellOnly() {
        QFETCH(int, col);
        QFETCH(int, row);
        QFETCH(int, cells);
        QFETCH(int, headers);
        // The spies are attached after init() has filled the header, so they count only the
        // SetCell below.
        QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
        QSignalSpy headerChanged(model.get(), &QAbstractItemModel::headerDataChanged);
        grid->SetCell(col, row, "00:01:00:00");
        QCOMPARE(changed.size(), cells);
        QCOMPARE(headerChanged.size(), headers);
        // Equal corners mean a repaint of one cell. Grid row 3 must arrive as model row 2.
        if (cells == 1) {
            const QModelIndex cell = changed[0][0].toModelIndex();
            QCOMPARE(cell, changed[0][1].toModelIndex());
            QCOMPARE(cell, model->index(row - 1, col));
            QCOMPARE(cell.data().toString(), QStringLiteral("00:01:00:00"));
        }
    }

    // The counts change under the views: the model tells them, and hidden text shows again.
    void shapeChangesKeepTheViewsConsistent() {
        // The tester listens to the model's signals and fails the test if the counts or indexes
        // disagree with them at any step below.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Both texts lie outside the current 2 columns and 5 rows; they must be kept and appear
        // once the counts grow.
        grid->SetCell(2, 0, "Круг 2");
        grid->SetCell(2, 6, "00:02:00:00");
        QSignalSpy inserted(model.get(), &QAbstractItemModel::columnsInserted);
        QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
        grid->SetColCount(3);
        grid->SetRowCount(8);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(model->columnCount(), 3);
        QCOMPARE(model->rowCount(), 7);
        QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Круг 2"));
        QCOMPARE(model->index(5, 2).data().toString(), QStringLiteral("00:02:00:00"));
        // Going from 8 rows to 1 leaves just the header, so seven model rows must go in a single
        // removal.
        grid->SetRowCount(1);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(model->rowCount(), 0);
        // Without even a header row the count must stay at 0; plain subtraction of the header
        // would give -1.
        grid->SetRowCount(0);
        QCOMPARE(model->rowCount(), 0);
        grid->SetColCount(1);
        QCOMPARE(model->columnCount(), 1);
    }
};

// The Q_OBJECT class lives in a .cpp, so its moc output has to be included after the class
// definition.
QTEST_MAIN(StringGridModelTest)
#include "StringGridModelTest.moc"
