// The fileconn.dir properties in the user's UI language.
#include "port/jpl_fileconn_dirprops.h"

#include <windows.h>

#include <iterator>
#include <string>

#include "port/vorn_properties.h"

namespace {

constexpr int kFolderCount = kJplFileconnFolderCount;

// The standard folders, in the order their properties are set.
constexpr const char* kFolderKeys[kFolderCount] = {
    "private", "photos", "videos", "graphics", "tones", "music", "recordings", "memorycard",
};

// Folder names per language in the order of kFolderKeys; the source is UTF-8 and so are the values.
using FolderNames = const char* const[kFolderCount];

constexpr FolderNames kEnglish = {"Root",         "My Pictures", "My Videos", "Pictograms",
                                  "My Ringtones", "My Music",    "My Voices", "Storage Card"};
constexpr FolderNames kGerman = {"Root",          "Eigene Bilder", "Eigene Videos",        "Pictograms",
                                 "Klingeltöne", "Musik",   "Eigene Sprachnotizen", "Speicherkarte"};
constexpr FolderNames kFrench = {"Root",          "Mes images", "Mes vidéos", "Mon pictogrammes",
                                 "Mes sonneries", "Ma musique", "Ma Voix",           "Carte Stockage"};
constexpr FolderNames kSpanish = {"Root",
                                  "Mis imágenes",
                                  "Mis vídeos",
                                  "Pictograms",
                                  "Mis tonos de timbre",
                                  "Mi música",
                                  "Mis voces",
                                  "Almacenamiento"};
constexpr FolderNames kPortuguese = {"Root",        "Minhas Imagens", "Meus Videos",  "Pictograms",
                                     "Meus Toques", "Musicas",        "Minhas vozes", "Cartao de Memoria"};

// German, French and Spanish cover their regional variants; Portuguese only Portugal's (Brazil's
// 0x0416 reads the English names).
const FolderNames& folderNamesFor(LANGID language) {
  const int primary = language & 0x3FF;
  const int sublanguage = language >> 10;
  if (primary == 0x07 && sublanguage >= 1 && sublanguage <= 5) return kGerman;
  if (primary == 0x0C && sublanguage >= 1 && sublanguage <= 6) return kFrench;
  if (primary == 0x0A && sublanguage >= 1 && sublanguage <= 20) return kSpanish;
  if (language == 0x0816) return kPortuguese;
  return kEnglish;
}

}  // namespace

const char* const* jpl_fileconn_folderNames(unsigned short language) { return folderNamesFor(language); }

const char* jpl_fileconn_initDirProperties() {
  const FolderNames& names = folderNamesFor(GetUserDefaultUILanguage());
  const char* result = nullptr;
  for (int i = 0; i < kFolderCount; ++i) {
    result = Vorn_setProperty((std::string("fileconn.dir.") + kFolderKeys[i] + ".name").c_str(), names[i]);
  }
  for (int i = 0; i < kFolderCount; ++i) {
    result = Vorn_setProperty((std::string("fileconn.dir.") + kFolderKeys[i]).c_str(),
                              (std::string("file:///") + names[i] + "/").c_str());
  }
  return result;
}
