// Turns a parenthesised list of parameter types, as the entry-point table of
// EpxDriver.h holds it, into a parameter list with names and into the list
// of those names, so that a function taking exactly those parameters can be
// defined from the table:
//
//   EPX_NAMED_PARAMETERS(EPX_HANDLE, int32_t)   ->  EPX_HANDLE p2, int32_t p1
//   EPX_PARAMETER_NAMES(EPX_HANDLE, int32_t)    ->  p2, p1
//
// Lists of 1 to 12 types (the longest parameter list of the table).
#pragma once

#define EPX_PP_CAT_(a, b) a##b
#define EPX_PP_CAT(a, b) EPX_PP_CAT_(a, b)
#define EPX_PP_COUNT_(t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, n, ...) n
#define EPX_PP_COUNT(...) EPX_PP_COUNT_(__VA_ARGS__, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0)

#define EPX_NAMED_PARAMETERS(...) EPX_PP_CAT(EPX_NAMED_, EPX_PP_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define EPX_NAMED_1(t) t p1
#define EPX_NAMED_2(t, ...) t p2, EPX_NAMED_1(__VA_ARGS__)
#define EPX_NAMED_3(t, ...) t p3, EPX_NAMED_2(__VA_ARGS__)
#define EPX_NAMED_4(t, ...) t p4, EPX_NAMED_3(__VA_ARGS__)
#define EPX_NAMED_5(t, ...) t p5, EPX_NAMED_4(__VA_ARGS__)
#define EPX_NAMED_6(t, ...) t p6, EPX_NAMED_5(__VA_ARGS__)
#define EPX_NAMED_7(t, ...) t p7, EPX_NAMED_6(__VA_ARGS__)
#define EPX_NAMED_8(t, ...) t p8, EPX_NAMED_7(__VA_ARGS__)
#define EPX_NAMED_9(t, ...) t p9, EPX_NAMED_8(__VA_ARGS__)
#define EPX_NAMED_10(t, ...) t p10, EPX_NAMED_9(__VA_ARGS__)
#define EPX_NAMED_11(t, ...) t p11, EPX_NAMED_10(__VA_ARGS__)
#define EPX_NAMED_12(t, ...) t p12, EPX_NAMED_11(__VA_ARGS__)

#define EPX_PARAMETER_NAMES(...) EPX_PP_CAT(EPX_NAMES_, EPX_PP_COUNT(__VA_ARGS__))(__VA_ARGS__)
#define EPX_NAMES_1(t) p1
#define EPX_NAMES_2(t, ...) p2, EPX_NAMES_1(__VA_ARGS__)
#define EPX_NAMES_3(t, ...) p3, EPX_NAMES_2(__VA_ARGS__)
#define EPX_NAMES_4(t, ...) p4, EPX_NAMES_3(__VA_ARGS__)
#define EPX_NAMES_5(t, ...) p5, EPX_NAMES_4(__VA_ARGS__)
#define EPX_NAMES_6(t, ...) p6, EPX_NAMES_5(__VA_ARGS__)
#define EPX_NAMES_7(t, ...) p7, EPX_NAMES_6(__VA_ARGS__)
#define EPX_NAMES_8(t, ...) p8, EPX_NAMES_7(__VA_ARGS__)
#define EPX_NAMES_9(t, ...) p9, EPX_NAMES_8(__VA_ARGS__)
#define EPX_NAMES_10(t, ...) p10, EPX_NAMES_9(__VA_ARGS__)
#define EPX_NAMES_11(t, ...) p11, EPX_NAMES_10(__VA_ARGS__)
#define EPX_NAMES_12(t, ...) p12, EPX_NAMES_11(__VA_ARGS__)
