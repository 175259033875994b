// The program's bits of the bag and property flag words. The library acts
// only on FLAG_READONLY, FLAG_PULL and FLAG_KEEP; the rest are read by the
// setup files and the views.
#pragma once

#include <Pellory.h>

namespace PropertyFlag {

constexpr int kSaved = 0x1; // in the device setup file, only while shown
constexpr int kReadOnly = FLAG_READONLY;
constexpr int kHidden = 0x4;
constexpr int kInternal = 0x8;    // listed only with "Show all internal"
constexpr int kNotInTable = 0x10; // never a row of the setup table
constexpr int kNoEdit = 0x40;
constexpr int kSourcePath = 0x80; // a bag path, picked from the tree
constexpr int kNotEditable = kReadOnly | kNoEdit;

} // namespace PropertyFlag

namespace BagFlag {

constexpr int kInternal = 0x8;    // no columns in the setup table
constexpr int kUnlisted = 0x10;   // in the hierarchy only with "Show all internal"
constexpr int kNotSaved = 0x20;   // left out of the saved setup with its subtree
constexpr int kPerChannel = 0x40; // one channel's part of a digitizer-level block
// Every view bag, and the shell's windows.
constexpr int kView = kInternal | kUnlisted;
// The log's own mark, which the worker and the drivers carry as well.
constexpr int kService = 0x1 | kView;

} // namespace BagFlag
