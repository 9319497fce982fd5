/*
 * Checks which permission bits a ride leaves on the data folder, the rides folder and the journal,
 * under several umasks and several earlier folder modes. The parameterised test sets the old modes
 * first, then drives a ride under the case's umask and reads the modes back once the form is gone.
 * Two plain tests call MakeRidesFolder directly and compare its result with 0 or an errno value.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "app/RideDriver.h"
#include "store/RidesFolder.h"
#include "support/FormFixture.h"
#include "support/TempDataHome.h"

#include "support/CaseNames.h"
namespace korvane {
namespace {

namespace fs = std::filesystem;

// lstat does not follow a link, so a link's own mode would be reported. The mask keeps the setuid,
// setgid and sticky bits, so a 01777 folder that kept its sticky bit would read 01700 and fail. A
// path that cannot be read gives 0, which no test expects.
mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The process's umask for the life of the object.
class Umask {
  public:
    explicit Umask(mode_t mask) : old_(::umask(mask)) {}
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;
    ~Umask() { ::umask(old_); }

  private:
    mode_t old_;
};

struct ModeCase {
    const char* name;
    mode_t umask;
    // The data folder's own folders as they stand before the ride; 0: not there yet.
    mode_t existingMode;
};

class RideFilesMode : public ::testing::TestWithParam<ModeCase> {
  protected:
    test::TempDataHome home_;
};

TEST_P(RideFilesMode, AreTheOperatorsAloneWhateverTheUmask) {
    const ModeCase& c = GetParam();
    if (c.existingMode != 0) {
        fs::create_directories(home_.Rides());
        fs::permissions(home_.Root() / "korvane", static_cast<fs::perms>(c.existingMode));
        fs::permissions(home_.Rides(), static_cast<fs::perms>(c.existingMode));
    }
    fs::path journal;
    {
        // Declared before the form, so it is destroyed after it and the form's teardown still runs
        // under the case's umask.
        const Umask mask(c.umask);
        test::FormFixture fx;
        test::RideDriver ride(fx);
        ride.Start();
        ride.Pass();
        ride.Stop();
        journal = fx.form->Journal().Path();
        fx.form->Journal().WindowClosing();
    }
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.parent_path(), home_.Rides());
    EXPECT_EQ(ModeOf(home_.Root() / "korvane"), 0700u);
    EXPECT_EQ(ModeOf(home_.Rides()), 0700u);
    EXPECT_EQ(ModeOf(journal), 0600u);
}

INSTANTIATE_TEST_SUITE_P(Umasks, RideFilesMode,
                         ::testing::Values(ModeCase{"NoUmaskAFreshFolder", 0000, 0},
                                           ModeCase{"UsualUmaskAFreshFolder", 0022, 0},
                                           ModeCase{"UmaskTakingTheOwnersWrite", 0277, 0},
                                           ModeCase{"NoUmaskAWorldWritableFolder", 0000, 0777},
                                           ModeCase{"NoUmaskAGroupWritableFolder", 0000, 0770},
                                           ModeCase{"NoUmaskAStickyWorldWritableFolder", 0000, 01777}));

TEST(RidesFolderMaking, LeavesAPrivateFolderOfOursAsItIs) {
    test::TempDataHome home;
    fs::create_directories(home.Rides());
    fs::permissions(home.Rides(), static_cast<fs::perms>(0500));
    EXPECT_EQ(MakeRidesFolder(home.Rides()), 0);
    EXPECT_EQ(ModeOf(home.Rides()), 0500u);
    fs::permissions(home.Rides(), fs::perms::owner_all);
}

TEST(RidesFolderMaking, SaysWhenAFileHoldsTheName) {
    test::TempDataHome home;
    // Makes the parent alone, so that a plain file can take the rides folder's name.
    fs::create_directories(home.Root() / "korvane");
    { std::ofstream(home.Rides()) << "x"; }
    EXPECT_EQ(MakeRidesFolder(home.Rides()), ENOTDIR);
}

}  // namespace
}  // namespace korvane
