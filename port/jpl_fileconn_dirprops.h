// The fileconn.dir properties: display names and URLs of the FileConnection standard folders, in
// the user's UI language.
#pragma once

// Sets the eight "fileconn.dir.*.name" properties and then the eight "fileconn.dir.*" URLs
// ("file:///" + the folder name + "/"), UTF-8, from the table of GetUserDefaultUILanguage's
// language (English for every language without its own table). Returns the result of the last
// Vorn_setProperty.
const char* jpl_fileconn_initDirProperties();
