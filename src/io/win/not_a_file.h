#pragma once

// Names Windows takes for something other than a file, whatever the
// directory: pare and pare-check refuse them before opening anything.

// The last component of `path`: after the last separator, or a drive's
// colon ("C:site.css").
const char* last_component(const char* path);

// What the system takes `base` (a last component) for where it is not a
// file's name: "a device" (NUL.css, CON.js and COM1.css name devices,
// whatever follows the stem, on many versions of Windows) or "a stream of
// a file" (site.css:x.js); null for a file's name.
const char* not_a_file(const char* base);
