// The FileConnection roots: the language tables, the English table's card and local root, the
// root-event queue's users, drive changes and the events they post.
#include "port/jpl_fc_roots.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "port/vorn_properties.h"
#include "tests/support/temp_device_root.h"
#include "tests/port/drive_change_window.h"
#include "wince_file_testing.h"
#include "wince_testing.h"

namespace {

struct PostedEvent {
  int subCode;
  std::u16string name;
  std::u16string path;
  bool operator==(const PostedEvent&) const = default;
};

// A recording stand-in for the upcall queues.
struct FakeQueues {
  static inline int queueObject = 0;
  static inline int created = 0;
  static inline int destroyed = 0;
  static inline bool refuseCreation = false;
  static inline std::vector<PostedEvent> posted;

  static void* create(int words, int priority) {
    EXPECT_EQ(words, 1031);
    EXPECT_EQ(priority, 0);
    if (refuseCreation) return nullptr;
    ++created;
    return &queueObject;
  }
  static void destroy(void* queue) {
    EXPECT_EQ(queue, &queueObject);
    ++destroyed;
  }
  static int post(void* queue, int subCode, const char16_t* name, int nameUnits, const char16_t* path, int pathUnits) {
    EXPECT_EQ(queue, &queueObject);
    posted.push_back({subCode, std::u16string(name, static_cast<size_t>(nameUnits)),
                      std::u16string(path, static_cast<size_t>(pathUnits))});
    return 0;
  }
  static constexpr JplFcEventQueueOps kOps = {create, destroy, post};
};

class Roots : public ::testing::Test {
 protected:
  void SetUp() override {
    jpl_fc_setEventQueueOps(&FakeQueues::kOps);
    jpl_fc_resetForTesting();
    FakeQueues::created = FakeQueues::destroyed = 0;
    FakeQueues::refuseCreation = false;
    FakeQueues::posted.clear();
    Vorn_removeProperty("File.localroots");
    wince::registryReset();
  }
  void TearDown() override {
    jpl_fc_resetForTesting();
    jpl_fc_setEventQueueOps(nullptr);
    wince::registryReset();
  }
  static void language(const char* hexId) {
    wince::registryLoadSeedText(std::string("[HKCU\\MUI]\n\"CurLang\"=dword:") + hexId + "\n");
  }
  static JplFcRoots take(int kind = 1) {
    JplFcRoots roots;
    jpl_fc_takeRoots(kind, &roots);
    EXPECT_EQ(roots.names.size(), roots.paths.size());
    return roots;
  }

  testsupport::TempDeviceRoot device_;
};

const std::vector<std::string> kEnglishNames = {"/", "My Pictures/", "My Videos/", "Pictograms/",
                                                "My Ringtones/", "My Music/", "My Voices/", "Storage Card/"};
const std::vector<std::string> kEnglishPaths = {
    "/", "/My Documents/My Pictures/", "/My Documents/My Videos/", "/Pictograms/",
    "/My Documents/My Ringtones/", "/My Documents/My Music/", "/My Documents/My Voices/", "/Storage Card/"};

TEST_F(Roots, EnglishWithoutCardThenTheCardIsRemovedAndAnotherInserted) {
  JplFcRoots roots = take();
  EXPECT_EQ(roots.names, kEnglishNames);
  EXPECT_EQ(roots.paths, kEnglishPaths);

  jpl_fc_onDriveChange(0, u"\\SD Card");
  EXPECT_TRUE(FakeQueues::posted.empty()) << "a card is known already";
  jpl_fc_onDriveChange(1, u"\\Storage Card");
  EXPECT_EQ(FakeQueues::posted, (std::vector<PostedEvent>{{1, u"Storage Card/", u"/Storage Card/"}}));
  roots = take();
  EXPECT_EQ(roots.names.size(), 7u);
  EXPECT_EQ(roots.names.back(), "My Voices/");

  jpl_fc_onDriveChange(1, u"\\Storage Card");
  jpl_fc_onDriveChange(1, u"\\Other");
  EXPECT_EQ(FakeQueues::posted.size(), 1u) << "no card is known: a removal does nothing";

  jpl_fc_onDriveChange(0, u"\\SD Card");
  ASSERT_EQ(FakeQueues::posted.size(), 2u);
  EXPECT_EQ(FakeQueues::posted[1], (PostedEvent{0, u"SD Card/", u"/SD Card/"}));
  roots = take();
  ASSERT_EQ(roots.names.size(), 8u);
  EXPECT_EQ(roots.names[7], "SD Card/");
  EXPECT_EQ(roots.paths[7], "/SD Card/");
}

TEST_F(Roots, ACardPresentAtStartIsTheEighthRoot) {
  ASSERT_TRUE(wince::insertStorageCard(u"SD Card"));
  JplFcRoots roots = take();
  EXPECT_EQ(roots.names[7], "SD Card/");
  EXPECT_EQ(roots.paths[7], "/SD Card/");
  jpl_fc_onDriveChange(1, u"\\Storage Card");
  EXPECT_TRUE(FakeQueues::posted.empty()) << "another folder";
  std::thread other([] { jpl_fc_onDriveChange(1, u"/sd card/"); });  // the lock is free again
  other.join();
  EXPECT_TRUE(FakeQueues::posted.empty()) << "paths compare exactly";
  jpl_fc_onDriveChange(1, u"/SD Card/");
  EXPECT_EQ(FakeQueues::posted, (std::vector<PostedEvent>{{1, u"SD Card/", u"/SD Card/"}}));
}

TEST_F(Roots, OtherLanguagesKeepTheirTables) {
  language("0000040c");
  ASSERT_TRUE(wince::insertStorageCard(u"SD Card"));
  JplFcRoots roots = take();
  EXPECT_EQ(roots.names, (std::vector<std::string>{"/", "Mes images/", "Mes vidéos/", "Mon pictogrammes/",
                                                   "Mes sonneries/", "Ma musique/", "Ma Voix/", "Carte Stockage/"}));
  EXPECT_EQ(roots.paths[2], "/My Documents/Mes vidéos/");
  EXPECT_EQ(roots.paths[3], "/Mon pictogrammes/");
  EXPECT_EQ(roots.paths[7], "/Carte Stockage/");
  jpl_fc_onDriveChange(1, u"\\SD Card");
  EXPECT_EQ(FakeQueues::posted, (std::vector<PostedEvent>{{1, u"SD Card/", u"/SD Card/"}}))
      << "drive changes still follow the English entries";
  EXPECT_EQ(take().names.size(), 8u);

  language("00000407");
  roots = take();
  EXPECT_EQ(roots.names[4], "Klingelt\xC3\xB6ne/") << "UTF-8 as it stands";
  EXPECT_EQ(roots.paths[4], "/My Documents/Klingelt\xC3\xB6ne/");
  EXPECT_EQ(roots.paths[7], "/Speicherkarte/");
  language("00000816");
  EXPECT_EQ(take().names[7], "Cartao de Memoria/");
  language("0000500a");
  EXPECT_EQ(take().names[1], "Mis im\xC3\xA1genes/");
}

TEST_F(Roots, LocalRootsAndKindTwo) {
  Vorn_setProperty("File.localroots", "\\Windows");
  JplFcRoots roots = take();
  EXPECT_EQ(roots.names[0], "/");
  EXPECT_EQ(roots.paths[0], "/Windows/");
  EXPECT_TRUE(take(kJplFcKindNoRoots).names.empty());
}

TEST_F(Roots, QueueUsersAreCountedAndTheLastOneDestroysIt) {
  FakeQueues::refuseCreation = true;
  take();
  jpl_fc_onDriveChange(1, u"\\Storage Card");
  EXPECT_TRUE(FakeQueues::posted.empty()) << "no queue, no events";
  jpl_fc_releaseRoots();  // nobody opened it: nothing happens
  FakeQueues::refuseCreation = false;
  take();
  take();
  EXPECT_EQ(FakeQueues::created, 1);
  jpl_fc_releaseRoots();
  EXPECT_EQ(FakeQueues::destroyed, 0);
  jpl_fc_releaseRoots();
  EXPECT_EQ(FakeQueues::destroyed, 1);
  jpl_fc_releaseRoots();
  jpl_fc_releaseRoots();
  EXPECT_EQ(FakeQueues::destroyed, 1) << "the count never goes below 0";
  jpl_fc_onDriveChange(1, u"\\Storage Card");
  EXPECT_TRUE(FakeQueues::posted.empty());
  take();
  EXPECT_EQ(FakeQueues::created, 2) << "the next user creates it again";
  EXPECT_EQ(jpl_fc_openEventQueue(1031, 0), 0);
  EXPECT_EQ(jpl_fc_closeEventQueue(), 0);
}

TEST_F(Roots, TheDynamicEntriesAreRebuiltAfterTheQueueWasDestroyed) {
  take();
  jpl_fc_onDriveChange(1, u"\\Storage Card");
  jpl_fc_releaseRoots();
  ASSERT_TRUE(wince::insertStorageCard(u"Klingeltöne"));
  JplFcRoots roots = take();
  ASSERT_EQ(roots.names.size(), 8u);
  EXPECT_EQ(roots.names[7], "Klingelt\xC3\xB6ne/");
}

TEST_F(Roots, LongTextsAreCutAtACharacterBoundary) {
  take();
  jpl_fc_onDriveChange(1, u"\\Storage Card");
  // 150 units of two UTF-8 bytes each: 301 bytes with the separator, more than a path may hold.
  std::u16string path = u"\\" + std::u16string(150, u'é');
  jpl_fc_onDriveChange(0, path.c_str());
  ASSERT_EQ(FakeQueues::posted.size(), 2u);
  const std::u16string& posted = FakeQueues::posted[1].path;
  EXPECT_EQ(posted, u"/" + std::u16string(129, u'é') + u"/") << "260 bytes hold the '/' and 129 whole characters";
  EXPECT_EQ(FakeQueues::posted[1].name, posted.substr(1));

  Vorn_setProperty("File.localroots", ("/" + std::string(150, 'a') + std::string(100, 'b') + "\xE2\x82\xAC\xE2\x82\xAC").c_str());
  jpl_fc_resetForTesting();
  const std::string local = take().paths[0];
  EXPECT_EQ(local, "/" + std::string(150, 'a') + std::string(100, 'b') + "\xE2\x82\xAC\xE2\x82\xAC" + "/");
  Vorn_setProperty("File.localroots", (std::string(261, 'a') + "\xE2\x82\xAC").c_str());
  jpl_fc_resetForTesting();
  EXPECT_EQ(take().paths[0], std::string(261, 'a') + "/") << "the euro sign does not fit whole";
}

TEST_F(Roots, NormalisedFolderTexts) {
  const struct {
    const char* text;
    int result;
    const char* normalised;
  } cases[] = {{"", 0, "/"},
               {"\\Windows", 8, "/Windows/"},
               {"/a/b/", 5, "/a/b/"},
               {"\\a\\b\\", 5, "/a/b/"},
               {"a", 1, "a/"}};
  for (const auto& c : cases) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s", c.text);
    EXPECT_EQ(Vorn_normalizeDirPath(buffer), c.result);
    EXPECT_STREQ(buffer, c.normalised);
  }
}

// The whole road of a card pulled out and another pushed in: the stand-in's shell notifies the
// registered window on its thread, which hands the change to the roots, which post the events.
TEST_F(Roots, CardsPulledThroughTheShellReachTheRootEvents) {
  uitest::Watchdog watchdog(20);
  take();
  porttest::DriveChangeWindow window;
  ASSERT_TRUE(window.registered());
  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));  // known already: nothing
  ASSERT_TRUE(wince::removeStorageCard(u"Storage Card"));
  ASSERT_TRUE(wince::insertStorageCard(u"SD Card"));
  window.close();
  EXPECT_EQ(FakeQueues::posted, (std::vector<PostedEvent>{{1, u"Storage Card/", u"/Storage Card/"},
                                                          {0, u"SD Card/", u"/SD Card/"}}));
}

}  // namespace
