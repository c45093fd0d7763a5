// The fileconn.dir properties: display names and URLs of the FileConnection standard folders, in
// the user's UI language.
#pragma once

// Sets the eight "fileconn.dir.*.name" properties and then the eight "fileconn.dir.*" URLs
// ("file:///" + the folder name + "/"), UTF-8, from the table of GetUserDefaultUILanguage's
// language (English for every language without its own table). Returns the result of the last
// Vorn_setProperty.
const char* jpl_fileconn_initDirProperties();

// The eight standard folder names (UTF-8) of a UI language's table, in the order private
// ("Root"), photos, videos, graphics, tones, music, recordings, memory card. The FileConnection
// roots are named after the same folders.
constexpr int kJplFileconnFolderCount = 8;
const char* const* jpl_fileconn_folderNames(unsigned short language);
