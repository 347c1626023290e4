/*
 * Defines the shared name strings, each empty until something sets it.
 */
#include "apply/run_files.h"

String255 DiffName;
String255 ListName;
String255 NodelistDir;
