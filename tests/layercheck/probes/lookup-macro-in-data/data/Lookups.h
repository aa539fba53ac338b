/*
 * Wraps findChild in a macro; QWidget must be known where it is used.
 */
#pragma once
#define VT_FIND(o, n) (o)->findChild<QWidget*>(n)
