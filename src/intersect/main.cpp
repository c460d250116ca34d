// stabbing-intersect: the intersect command under a name of its own, which
// scripts written before the stabbing command rely on.
#include "intersect/intersect_run.h"

int main(int argc, char **argv) {
  return stabbing::intersect::intersectMain(argc, argv, "stabbing-intersect");
}
