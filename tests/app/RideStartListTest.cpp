#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/RideDriver.h"
#include "app/RideRestore.h"
#include "results/StartListText.h"
#include "store/RidesFolder.h"
#include "support/FormFixture.h"
#include "support/TempDataHome.h"
#include "support/TempWorkingDir.h"
#include "ui/Error.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

template <class Child>
int InChild(Child child) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

StartList ListOf(std::initializer_list<StartList::Rider> riders) {
    StartList list;
    for (const auto& r : riders) list.Set(r);
    return list;
}

fs::path CopyIn(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().string().ends_with(".riders.csv")) return e.path();
    return {};
}

class RideStartList : public ::testing::Test {
  protected:
    test::TempDataHome home_;
    test::TempWorkingDir cwd_;
};

// The ride keeps the names it was started with: the list changed since (another event's riders.csv)
// does not rename its riders when it is restored.
TEST_F(RideStartList, IsCopiedAtStartAndComesBackWithTheRide) {
    const StartList started = ListOf({{"7", "Ёлкин, Пётр", "Юниоры"}, {"12", "Щукина Юлия", ""}});
    const auto status = InChild([&] {
        test::FormFixture fx;
        fx.form->SetStartList(started);
        test::RideDriver ride(fx);
        ride.Start();
        ride.Type(0, 1, "7");
        ride.Pass();
        ::raise(SIGKILL);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;

    const fs::path copy = CopyIn(home_.Rides());
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(RideStemOfFile(copy.filename().string()), copy.filename().string().substr(0, 19));
    const StartListImport read = ReadStartListFile(copy);
    ASSERT_TRUE(read.list) << read.error;
    EXPECT_EQ(*read.list, started);

    WriteStartListFile(kStartListFile, ListOf({{"7", "Другой", ""}}));
    test::FormFixture fx;
    EXPECT_EQ(fx.form->Riders().NameOf("7"), "Другой");
    test::AnswerRestoreStopped(fx.dialogs);
    ASSERT_TRUE(OfferRestore(*fx.form));
    EXPECT_EQ(fx.form->Riders(), started);
    fx.RunFor(std::chrono::seconds(1));
    EXPECT_EQ(fx.form->Ui().leaderCaption.Caption(), "Лидер номер: 7");
    EXPECT_EQ(fx.form->Ui().leaderNameLabel.Caption(), "Ёлкин, Пётр");
    EXPECT_FALSE(fx.form->MakeResultsSheet().subtitle.empty());
}

// Without a list there is no copy, and a restored ride keeps the list there is.
TEST_F(RideStartList, NoListNoCopy) {
    test::FormFixture fx;
    test::RideDriver ride(fx);
    ride.Start();
    ride.Stop();
    EXPECT_TRUE(CopyIn(home_.Rides()).empty());
}

// A link planted at the copy's name is not written through: the file it points to stays as it was,
// the operator is told, and the ride is timed all the same.
TEST_F(RideStartList, APlantedLinkIsNotFollowed) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    fs::create_directories(home_.Rides());
    const fs::path target = cwd_.Path() / "victim.txt";
    test::WriteBytes(target, "keep");
    fs::create_symlink(target, StartListPath(home_.Rides(), RideStem(local, 1)));

    test::FormFixture fx;
    fx.form->Journal().SetWallClock([now] { return now; });
    fx.form->SetStartList(ListOf({{"1", "Имя", ""}}));
    test::RideDriver ride(fx);
    ride.Start();
    EXPECT_TRUE(fx.form->Ui().secondTick.Enabled());
    EXPECT_EQ(test::ReadBytes(target), "keep");
    ASSERT_FALSE(fx.dialogs.boxes.empty());
    EXPECT_NE(fx.dialogs.boxes.back().text.find("Не удалось сохранить список участников заезда"),
              std::string::npos)
        << fx.dialogs.boxes.back().text;
}

// A list that cannot be kept in its file is refused whole: the form keeps the list it had.
TEST_F(RideStartList, AListThatCannotBeKeptChangesNothing) {
    test::FormFixture fx;
    fx.form->SetStartList(ListOf({{"1", "Первый", ""}}));
    const std::string kept = test::ReadBytes(kStartListFile);
    fs::remove(kStartListFile);
    fs::create_symlink("/dev/null", kStartListFile);
    EXPECT_THROW(fx.form->SetStartList(ListOf({{"2", "Второй", ""}})), Error);
    EXPECT_EQ(fx.form->Riders().NameOf("1"), "Первый");
    EXPECT_TRUE(fs::is_symlink(kStartListFile));
}

// A riders.csv that is refused at start is told once the window shows, and the list stays empty.
TEST_F(RideStartList, ARefusedFileIsToldAtStart) {
    test::WriteBytes(kStartListFile, std::string("\0\0\0", 3));
    test::FormFixture fx;
    fx.RunFor(std::chrono::milliseconds(10));
    EXPECT_TRUE(fx.form->Riders().Empty());
    ASSERT_FALSE(fx.dialogs.boxes.empty());
    EXPECT_EQ(fx.dialogs.boxes.front().text,
              "Список участников не загружен: «./riders.csv»: это не текстовый файл");
    EXPECT_EQ(test::ReadBytes(kStartListFile), std::string("\0\0\0", 3));
}

}  // namespace
}  // namespace korvane
