// The entry routine: reads the settings, then runs one job.
#include "driver/config.h"

int main(int argc, char** argv) {
  zelko::parseFlags(argc, argv);
  return 0;
}
