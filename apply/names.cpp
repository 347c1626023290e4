/*
 * Defines the single copies of the names the run shares.
 */
#include "apply/names.h"

String255 DiffName;
String255 ListName;
String255 NodelistDir;
