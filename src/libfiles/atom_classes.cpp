/*
 * Reads the atom-class library in two passes: a counting pass that only tallies class and member
 * lines, and a storing pass. The storing pass fills class names, member keys and each member's
 * class number, and links every class to the index of its first member. Capacities are checked per
 * entry; an entry beyond them is reported and dropped.
 */
#include "libfiles/atom_classes.h"

#include <span>
#include <string>

#include "libfiles/lib_io.h"
#include "shell/messages.h"
#include "shell/strings.h"

namespace trv {

void read_atom_classes(int unit, std::string_view file_name, bool count_only, AtomClassLibrary& lib, int mgrpatm,
                       int mattmod) {
  lib.ngrpatm = 0;
  lib.nattmod = 0;
  LibFile f = open_library(unit, file_name);
  if (!f.ok) return;
  std::string rec;
  std::string words[2] = {std::string(7, ' '), std::string(7, ' ')};
  while (read_line(f, rec)) {
    // Padding to 30 characters makes substr(6) valid even for short lines.
    const std::string line = head_of(rec, 30);
    const std::string_view rest = std::string_view(line).substr(6);
    if (line.compare(0, 6, "ATMGRP") == 0) {
      if (count_only) {
        ++lib.ngrpatm;
        continue;
      }
      const int k = lib.ngrpatm + 1;
      if (k > mgrpatm) {
        wrtmsg(223, "rdatmcls", Msg().I(1, k).I(2, mgrpatm).S(1, "MGRPATM"));
        // A dropped class leaves ngrpatm unchanged, so the members that follow join the last
        // stored class.
        continue;
      }
      lib.grpatm(k) = fixed_len(lstrip(rest), ATOM_CLASS_NAME_LEN);
      lib.iattmod(k) = lib.nattmod + 1;
      lib.ngrpatm = k;
    } else if (line.compare(0, 6, "ATOM  ") == 0) {
      if (count_only) {
        ++lib.nattmod;
        continue;
      }
      split_words_field(rest, std::span<std::string>(words, 2));
      const int k = lib.nattmod + 1;
      if (k > mattmod) {
        wrtmsg(223, "rdatmcls", Msg().I(1, k).I(2, mattmod).S(1, "MATTMOD"));
        continue;
      }
      // For example, "ATOM  ALA CA" gives the key "ALA:CA"; a member before any ATMGRP gets class
      // 0.
      lib.iatmgrp(k) = lib.ngrpatm;
      std::string key(trim(words[0]));
      key += ':';
      key += strip(words[1]);
      lib.attmod(k) = fixed_len(key, ATOM_CLASS_KEY_LEN);
      lib.nattmod = k;
    }
  }
  close_library(f);
}

}  // namespace trv
