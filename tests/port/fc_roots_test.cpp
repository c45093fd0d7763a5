// The FileConnection roots the port shares between suites: the language tables, the standard
// folders made when missing, the English table's card, the root-event queue's users, drive changes
// and the events they post; no root stands for the device's own folders.
#include "port/jpl_fc_roots.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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

const std::vector<std::string> kEnglishNames = {"My Pictures/",  "My Videos/", "Pictograms/",
                                                "My Ringtones/", "My Music/",  "My Voices/"};
const std::vector<std::string> kEnglishPaths = {
    "/My Documents/My Pictures/",  "/My Documents/My Videos/", "/Pictograms/",
    "/My Documents/My Ringtones/", "/My Documents/My Music/",  "/My Documents/My Voices/"};

// A fresh device has none of the standard folders: they are made, so every root listed works. The
// card is the folder "Storage Card" until another is found; it is listed only while its folder is
// there, and a card inserted and removed comes and goes.
TEST_F(Roots, EnglishMakesTheStandardFoldersAndListsACardOnlyWhileOneIsIn) {
  JplFcRoots roots = take();
  EXPECT_EQ(roots.names, kEnglishNames) << "no card folder";
  EXPECT_EQ(roots.paths, kEnglishPaths);
  for (const std::string& path : kEnglishPaths) {
    EXPECT_TRUE(std::filesystem::is_directory(device_.host(path.substr(1)))) << path;
  }
  device_.mkdirs("Storage Card");
  EXPECT_EQ(take().names.back(), "Storage Card/") << "a plain folder of that name serves as the card";
  std::filesystem::remove(device_.host("Storage Card"));

  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
  jpl_fc_onDriveChange(0, u"\\Storage Card");
  EXPECT_EQ(FakeQueues::posted, (std::vector<PostedEvent>{{0, u"Storage Card/", u"/Storage Card/"}}));
  jpl_fc_onDriveChange(0, u"\\Other");
  EXPECT_EQ(FakeQueues::posted.size(), 1u) << "a card is in already";
  roots = take();
  ASSERT_EQ(roots.names.size(), 7u);
  EXPECT_EQ(roots.names[6], "Storage Card/");
  EXPECT_EQ(roots.paths[6], "/Storage Card/");

  ASSERT_TRUE(wince::removeStorageCard(u"Storage Card"));
  jpl_fc_onDriveChange(1, u"\\Storage Card");
  jpl_fc_onDriveChange(1, u"\\Storage Card");
  ASSERT_EQ(FakeQueues::posted.size(), 2u) << "no card is known after the removal";
  EXPECT_EQ(FakeQueues::posted[1], (PostedEvent{1, u"Storage Card/", u"/Storage Card/"}));
  EXPECT_EQ(take().names, kEnglishNames);

  ASSERT_TRUE(wince::insertStorageCard(u"SD Card"));
  jpl_fc_onDriveChange(0, u"\\SD Card");
  ASSERT_EQ(FakeQueues::posted.size(), 3u);
  EXPECT_EQ(FakeQueues::posted[2], (PostedEvent{0, u"SD Card/", u"/SD Card/"}));
  EXPECT_EQ(take().names.back(), "SD Card/");
}

// Only roots that work are handed over: a standard folder that cannot be made (a file has its
// name) is left out, and so is a card the shell reported whose folder is gone.
TEST_F(Roots, ARootWhoseFolderIsNotThereIsLeftOut) {
  device_.write("Pictograms", "a file, not a folder");
  JplFcRoots roots = take();
  EXPECT_EQ(roots.names, (std::vector<std::string>{"My Pictures/", "My Videos/", "My Ringtones/", "My Music/",
                                                   "My Voices/"}));
  jpl_fc_onDriveChange(0, u"\\Gone Card");
  EXPECT_EQ(FakeQueues::posted.size(), 1u);
  EXPECT_EQ(take().names.size(), 5u) << "the card's folder is not there";
}

TEST_F(Roots, ACardPresentAtStartIsTheLastRoot) {
  ASSERT_TRUE(wince::insertStorageCard(u"SD Card"));
  JplFcRoots roots = take();
  ASSERT_EQ(roots.names.size(), 7u);
  EXPECT_EQ(roots.names[6], "SD Card/");
  EXPECT_EQ(roots.paths[6], "/SD Card/");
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
  EXPECT_EQ(roots.names, (std::vector<std::string>{"Mes images/", "Mes vidéos/", "Mon pictogrammes/",
                                                   "Mes sonneries/", "Ma musique/", "Ma Voix/"}))
      << "the French card's folder is not there";
  EXPECT_EQ(roots.paths[1], "/My Documents/Mes vidéos/");
  EXPECT_EQ(roots.paths[2], "/Mon pictogrammes/");
  device_.mkdirs("Carte Stockage");
  roots = take();
  ASSERT_EQ(roots.names.size(), 7u);
  EXPECT_EQ(roots.paths[6], "/Carte Stockage/");
  jpl_fc_onDriveChange(1, u"\\SD Card");
  EXPECT_EQ(FakeQueues::posted, (std::vector<PostedEvent>{{1, u"SD Card/", u"/SD Card/"}}))
      << "drive changes still follow the English entries";
  EXPECT_EQ(take().names.size(), 7u);

  language("00000407");
  device_.mkdirs("Speicherkarte");
  roots = take();
  EXPECT_EQ(roots.names[3], "Klingelt\xC3\xB6ne/") << "UTF-8 as it stands";
  EXPECT_EQ(roots.paths[3], "/My Documents/Klingelt\xC3\xB6ne/");
  EXPECT_TRUE(std::filesystem::is_directory(device_.host("My Documents/Klingelt\xC3\xB6ne")));
  EXPECT_EQ(roots.paths[6], "/Speicherkarte/");
  language("00000816");
  device_.mkdirs("Cartao de Memoria");
  EXPECT_EQ(take().names[6], "Cartao de Memoria/");
  language("0000500a");
  EXPECT_EQ(take().names[0], "Mis im\xC3\xA1genes/");
}

// No language's roots reach the device's own folders: no root stands for the device's root, the
// application database or the program's folder, whatever "File.localroots" says; kind 2 has none.
TEST_F(Roots, NoRootStandsForTheDevicesOwnFoldersAndKindTwoHasNone) {
  Vorn_setProperty("File.localroots", "\\Windows");
  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
  for (const char* id : {"00000409", "00000407", "0000040c", "00000816", "0000040a"}) {
    language(id);
    const JplFcRoots roots = take();
    for (size_t i = 0; i < roots.names.size(); ++i) {
      EXPECT_NE(roots.names[i], "/") << id;
      EXPECT_GT(roots.paths[i].size(), 1u) << id;
      EXPECT_NE(roots.paths[i].rfind("/Windows", 0), 0u) << id << " " << roots.paths[i];
    }
  }
  Vorn_removeProperty("File.localroots");
  EXPECT_TRUE(take(kJplFcKindNoRoots).names.empty());
}

TEST_F(Roots, QueueUsersAreCountedAndTheLastOneDestroysIt) {
  FakeQueues::refuseCreation = true;
  take();
  jpl_fc_onDriveChange(0, u"\\SD Card");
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
  jpl_fc_onDriveChange(0, u"\\SD Card");
  EXPECT_TRUE(FakeQueues::posted.empty());
  take();
  EXPECT_EQ(FakeQueues::created, 2) << "the next user creates it again";
  EXPECT_EQ(jpl_fc_openEventQueue(1031, 0), 0);
  EXPECT_EQ(jpl_fc_closeEventQueue(), 0);
}

TEST_F(Roots, TheCardIsLookedForAgainAfterTheQueueWasDestroyed) {
  take();
  jpl_fc_releaseRoots();
  ASSERT_TRUE(wince::insertStorageCard(u"Klingeltöne"));
  JplFcRoots roots = take();
  ASSERT_EQ(roots.names.size(), 7u);
  EXPECT_EQ(roots.names[6], "Klingelt\xC3\xB6ne/");
}

TEST_F(Roots, LongTextsAreCutAtACharacterBoundary) {
  take();
  // 150 units of two UTF-8 bytes each: 301 bytes with the separator, more than a path may hold.
  std::u16string path = u"\\" + std::u16string(150, u'é');
  jpl_fc_onDriveChange(0, path.c_str());
  ASSERT_EQ(FakeQueues::posted.size(), 1u);
  const std::u16string& posted = FakeQueues::posted[0].path;
  EXPECT_EQ(posted, u"/" + std::u16string(129, u'é') + u"/") << "260 bytes hold the '/' and 129 whole characters";
  EXPECT_EQ(FakeQueues::posted[0].name, posted.substr(1));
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
  ASSERT_TRUE(wince::insertStorageCard(u"Storage Card"));
  ASSERT_TRUE(wince::insertStorageCard(u"SD Card"));  // a card is known already: nothing
  ASSERT_TRUE(wince::removeStorageCard(u"Storage Card"));
  ASSERT_TRUE(wince::insertStorageCard(u"Other Card"));
  window.close();
  EXPECT_EQ(FakeQueues::posted, (std::vector<PostedEvent>{{0, u"Storage Card/", u"/Storage Card/"},
                                                          {1, u"Storage Card/", u"/Storage Card/"},
                                                          {0, u"Other Card/", u"/Other Card/"}}));
}

}  // namespace
