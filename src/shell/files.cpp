#include "shell/files.h"

#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace trv {

std::string dattim() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  struct tm lt;
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &lt);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d  %02d:%02d:%02d.%03d", lt.tm_year + 1900, lt.tm_mon + 1,
                lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  return std::string(buf, 24);
}

}  // namespace trv
