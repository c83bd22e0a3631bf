/*
 * Turns the numbers reported by the reader into the texts of the dump. Small tables are searched
 * row by row, the long relocation table by bisection, which depends on its order. For most lookups
 * an unknown number gives a fixed fallback text that can be printed directly; the relocation
 * lookup returns null instead, so that its caller can print the number. The two flag tables are
 * not searched here: the section printer walks them and writes the text of each bit that is set.
 */
#include "NameTables.h"

#include <algorithm>
#include <iterator>

namespace objlister {

namespace {

// One row of a lookup table. The names are string literals, so the pointers handed out stay valid
// for the whole run.
struct NumberName {
  int number;
  const char* name;
};

// The row count is deduced from the array, so rows can be added without keeping a length in step.
// The first match wins, and a number without a row gives null, which the callers below replace
// with their own text.
template <std::size_t N>
const char* lookup(const NumberName (&table)[N], int number) {
  for (const NumberName& row : table)
    if (row.number == number) return row.name;
  return nullptr;
}

// Id 5 has no row and comes out as "unknown compiler". Id 1 also matters elsewhere: the file
// printer uses the flag and relocation names for that id alone.
const NumberName kCompilers[] = {
    {1, "Yolvane"}, {2, "ARM Ltd"}, {3, "GNU"}, {4, "Microsoft"}, {6, "Green Hills"}, {7, "MontaVista GNU/ARM/ELF"},
};

// Target ids are the machine numbers the reader reports for its processor
// families; the two MIPS ids share a name.
const NumberName kProcessors[] = {
    {3, "Intel 80386"}, {8, "MIPS"},     {10, "MIPS"},     {40, "ARM"},
    {62, "x86-64"},     {105, "MSP430"}, {183, "AArch64"}, {243, "RISC-V"},
};

// Number 0 has a row of its own, so an error symbol is told apart from a number outside the table,
// such as 7, which gives "unknown".
const NumberName kSymbolTypes[] = {
    {0, "kvx_sym_error"}, {1, "kvx_variable"},   {2, "kvx_user_label"}, {3, "kvx_func_param"},
    {4, "kvx_function"},  {5, "kvx_abs_symbol"}, {6, "kvx_other"},
};

const NumberName kScopeTypes[] = {{0, "none"}, {1, "global"}, {2, "static"}, {3, "local"}};

const NumberName kAccess[] = {{0, "public"}, {1, "protected"}, {2, "private"}};

// Has no row for 0, because the lookup answers that value before it searches.
const NumberName kDownloadActions[] = {{1, "Don't download"}, {2, "Download to RAM"}};

// Relocation types of the object format, sorted by number.
const NumberName kRelocTypes[] = {
    {0x00, "R_ABS"},         {0x01, "R_DIR16"},        {0x02, "R_DIR32"},        {0x04, "R_REL16"},
    {0x05, "R_REL24"},       {0x06, "R_REL32"},        {0x0e, "R_PCREL8"},       {0x0f, "R_RELBYTE"},
    {0x10, "R_RELWORD"},     {0x11, "R_RELLONG"},      {0x12, "R_PCRWORD"},      {0x13, "R_PCRLONG"},
    {0x14, "R_HALF_LO"},     {0x15, "R_HALF_HI"},      {0x16, "R_PAGE_LO"},      {0x17, "R_PAGE_HI"},
    {0x18, "R_PAIR"},        {0x19, "R_GOT16"},        {0x1a, "R_GOT32"},        {0x1b, "R_PLT24"},
    {0x1c, "R_COPY"},        {0x1d, "R_GLOB_DAT"},     {0x20, "R_JMP_SLOT"},     {0x21, "R_RELATIVE"},
    {0x28, "R_PARTLS16"},    {0x29, "R_PARTMS8"},      {0x2a, "R_PARTLS7"},      {0x2b, "R_PARTMS9"},
    {0x2c, "R_REL13"},       {0x2d, "R_PARTMS10"},     {0x31, "R_PARTLS6"},      {0x32, "R_PARTMS10S"},
    {0x34, "R_LD3_DMA"},     {0x35, "R_LD3_MDP"},      {0x38, "R_OC_UN10"},      {0x39, "R_OC_UN6"},
    {0x3a, "R_OC_UN4"},      {0x3b, "R_OC_SN8"},       {0x3c, "R_OC_SN16"},      {0x3d, "R_OC_UN16"},
    {0x3e, "R_OC_SN24"},     {0x3f, "R_OC_UN24"},      {0x40, "R_OC_SN32"},      {0x41, "R_OC_UN32"},
    {0x42, "R_OC_PC8"},      {0x43, "R_OC_PC16"},      {0x44, "R_OC_PC24"},      {0x45, "R_OC_PC32"},
    {0x46, "R_OC_DP16"},     {0x47, "R_OC_DP32"},      {0x4f, "R_XSTK_PUSH"},    {0x50, "R_XSTK_PUSHPC"},
    {0x51, "R_XSTK_PUSHSV"}, {0x52, "R_XSTK_ADD"},     {0x53, "R_XSTK_SUB"},     {0x54, "R_XSTK_MPY"},
    {0x55, "R_XSTK_DIV"},    {0x56, "R_XSTK_MOD"},     {0x57, "R_XSTK_SHR"},     {0x58, "R_XSTK_SHL"},
    {0x59, "R_XSTK_AND"},    {0x5a, "R_XSTK_OR"},      {0x5b, "R_XSTK_XOR"},     {0x5d, "R_XSTK_NOT"},
    {0x5e, "R_XSTK_NEG"},    {0x5f, "R_XSTK_SSHR"},    {0x60, "R_XSTK_USHR"},    {0x61, "R_XSTK_SFLD"},
    {0x62, "R_XSTK_UFLD"},   {0x63, "R_XSTK_SEXT"},    {0x64, "R_XSTK_UEXT"},    {0x65, "R_XSTK_LIT"},
    {0x66, "R_XSTK_DUP"},    {0x67, "R_XSTK_SWAP"},    {0x68, "R_XSTK_POP"},     {0x70, "R_TLS_MOD"},
    {0x71, "R_TLS_OFF"},     {0x78, "R_VENEER"},       {0x7a, "R_TRAMP_IN"},     {0x7b, "R_TRAMP_OUT"},
    {0x7c, "R_TRAMP_LONG"},  {0x80, "R_MOVW_ABS"},     {0x81, "R_MOVT_ABS"},     {0x82, "R_MOVW_PREL"},
    {0x83, "R_MOVT_PREL"},   {0x84, "R_MOVW_BREL"},    {0x88, "R_BR8"},          {0x89, "R_BR11"},
    {0x8a, "R_BR20"},        {0x8b, "R_BR24"},         {0x8c, "R_BR25"},         {0x8d, "R_BL22"},
    {0x8e, "R_BLX23"},       {0x8f, "R_CALL24"},       {0x90, "R_JUMP24"},       {0x91, "R_JUMP19"},
    {0x92, "R_CBZ6"},        {0x93, "R_ADR12"},        {0x94, "R_LDR12"},        {0x95, "R_LDR8"},
    {0x4000, "R_Y_ABS8"},    {0x4001, "R_Y_ABS16"},    {0x4002, "R_Y_ABS24"},    {0x4003, "R_Y_ABS32"},
    {0x4004, "R_Y_PC8"},     {0x4005, "R_Y_PC16"},     {0x4006, "R_Y_PC24"},     {0x4007, "R_Y_PC32"},
    {0x4008, "R_Y_PAGE8"},   {0x4009, "R_Y_PAGE16"},   {0x400a, "R_Y_OFF8"},     {0x400b, "R_Y_OFF16"},
    {0x400c, "R_Y_BANK"},    {0x400d, "R_Y_SEGMENT"},  {0x400e, "R_Y_HIGH"},     {0x400f, "R_Y_LOW"},
    {0x4010, "R_Y_SECTREL"}, {0x4011, "R_Y_SYMBOL"},   {0x4012, "R_Y_SIZE"},     {0x4013, "R_Y_ALIGN"},
    {0x4014, "R_Y_FILL"},    {0x4015, "R_Y_MARK"},     {0x4016, "R_Y_END"},      {0xc011, "R_Y_SYMBOL_EXT"},
};

}  // namespace

// Each text starts with a comma and a blank because it is written straight after the flag value:
// 0x104 adds ", F_LNNO, F_LITTLE". All 16 low bits have a row, so a set bit among them always
// shows, if only as "unknown"; higher bits appear in the number alone.
const FlagName kCompilerFlagNames[16] = {
    {0x1, ", F_RELFLG"},          {0x2, ", F_EXEC"},            {0x4, ", F_LNNO"},
    {0x8, ", F_LSYMS"},           {0x10, ", F_VERS1"},          {0x20, ", F_VERS2"},
    {0x40, ", F_VERS3"},          {0x80, ", F_VERS4"},          {0x100, ", F_LITTLE"},
    {0x200, ", F_BIG"},           {0x400, ", unknown 0x400"},   {0x800, ", unknown 0x800"},
    {0x1000, ", F_SYMMERGE"},     {0x2000, ", unknown 0x2000"}, {0x4000, ", unknown 0x4000"},
    {0x8000, ", unknown 0x8000"},
};

// Each text ends with a blank, which separates it from the next. Bits 0x100 to 0x800 have no row
// because they hold the alignment exponent, printed on its own line: flags 0x520 give "STYP_TEXT "
// here and an alignment of 32 bytes there.
const FlagName kSectionFlagNames[13] = {
    {0x1, "STYP_DSECT "},      {0x2, "STYP_NOLOAD "},   {0x4, "STYP_GROUP "},  {0x8, "STYP_PAD "},
    {0x10, "STYP_COPY "},      {0x20, "STYP_TEXT "},    {0x40, "STYP_DATA "},  {0x80, "STYP_BSS "},
    {0x1000, "STYP_BLOCK "},   {0x2000, "STYP_PASS "},  {0x4000, "STYP_CLINK "}, {0x8000, "STYP_VECTOR "},
    {0x10000, "STYP_PADDED "},
};

const char* compiler_name(int compiler_id) {
  const char* name = lookup(kCompilers, compiler_id);
  return name ? name : "unknown compiler";
}

const char* download_action_name(int action) {
  // Null means no action, as opposed to an unknown one. A caller that prints the result with %s
  // has to rule out 0 first, as the section printer does.
  if (action == 0) return nullptr;
  const char* name = lookup(kDownloadActions, action);
  return name ? name : "<Error: unknown download action>";
}

const char* processor_name(int target_type) {
  const char* name = lookup(kProcessors, target_type);
  return name ? name : "unknown processor";
}

const char* reloc_type_name(int type) {
  // Finds the first row whose number is not below the type. This needs the table in ascending
  // order: a row added out of place could be missed, or hide others.
  auto row = std::lower_bound(std::begin(kRelocTypes), std::end(kRelocTypes), type,
                              [](const NumberName& r, int t) { return r.number < t; });
  // The end test must come first, as a type above 0xc011 has no row to read. A type in a gap stops
  // at the next row: 0x03 lands on 0x04, the numbers differ, and the result is null.
  return row != std::end(kRelocTypes) && row->number == type ? row->name : nullptr;
}

const char* symbol_type_name(int symbol_type) {
  const char* name = lookup(kSymbolTypes, symbol_type);
  return name ? name : "unknown";
}

const char* scope_type_name(int scope_type) {
  const char* name = lookup(kScopeTypes, scope_type);
  return name ? name : "unknown";
}

// Covers 0 to 2; any other value gives "unknown", never null, so the result can be printed without
// a test.
const char* access_name(int access) {
  const char* name = lookup(kAccess, access);
  return name ? name : "unknown";
}

}  // namespace objlister
