// The names of the 8051's and 8052's special function registers and bits,
// as their manuals give them, with as31's predefined symbol for each
// address where it has one. as31 puts its T2 and T2EX at 80h and 81h
// instead of 90h and 91h, calls CP/RL2 "RL2" and has no name for C/T2.
#include <array>

#include "listing.h"

namespace {

constexpr RegisterName registers[] = {
    {0x80, "P0", "P0"},         {0x81, "SP", "SP"},         {0x82, "DPL", "DPL"},       {0x83, "DPH", "DPH"},
    {0x87, "PCON", "PCON"},     {0x88, "TCON", "TCON"},     {0x89, "TMOD", "TMOD"},     {0x8A, "TL0", "TL0"},
    {0x8B, "TL1", "TL1"},       {0x8C, "TH0", "TH0"},       {0x8D, "TH1", "TH1"},       {0x90, "P1", "P1"},
    {0x98, "SCON", "SCON"},     {0x99, "SBUF", "SBUF"},     {0xA0, "P2", "P2"},         {0xA8, "IE", "IE"},
    {0xB0, "P3", "P3"},         {0xB8, "IP", "IP"},         {0xC8, "T2CON", "T2CON"},   {0xCA, "RCAP2L", "RCAP2L"},
    {0xCB, "RCAP2H", "RCAP2H"}, {0xCC, "TL2", "TL2"},       {0xCD, "TH2", "TH2"},       {0xD0, "PSW", "PSW"},
    {0xE0, "ACC", "ACC"},       {0xF0, "B", "B"},
};

constexpr RegisterName bits[] = {
    // TCON
    {0x88, "IT0", "IT0"}, {0x89, "IE0", "IE0"}, {0x8A, "IT1", "IT1"}, {0x8B, "IE1", "IE1"},
    {0x8C, "TR0", "TR0"}, {0x8D, "TF0", "TF0"}, {0x8E, "TR1", "TR1"}, {0x8F, "TF1", "TF1"},
    // P1
    {0x90, "T2", nullptr}, {0x91, "T2EX", nullptr},
    // SCON
    {0x98, "RI", "RI"}, {0x99, "TI", "TI"}, {0x9A, "RB8", "RB8"}, {0x9B, "TB8", "TB8"},
    {0x9C, "REN", "REN"}, {0x9D, "SM2", "SM2"}, {0x9E, "SM1", "SM1"}, {0x9F, "SM0", "SM0"},
    // IE
    {0xA8, "EX0", "EX0"}, {0xA9, "ET0", "ET0"}, {0xAA, "EX1", "EX1"}, {0xAB, "ET1", "ET1"},
    {0xAC, "ES", "ES"}, {0xAD, "ET2", "ET2"}, {0xAF, "EA", "EA"},
    // P3
    {0xB0, "RXD", "RXD"}, {0xB1, "TXD", "TXD"}, {0xB2, "INT0", "INT0"}, {0xB3, "INT1", "INT1"},
    {0xB4, "T0", "T0"}, {0xB5, "T1", "T1"}, {0xB6, "WR", "WR"}, {0xB7, "RD", "RD"},
    // IP
    {0xB8, "PX0", "PX0"}, {0xB9, "PT0", "PT0"}, {0xBA, "PX1", "PX1"}, {0xBB, "PT1", "PT1"},
    {0xBC, "PS", "PS"}, {0xBD, "PT2", "PT2"},
    // T2CON
    {0xC8, "CP/RL2", "RL2"}, {0xC9, "C/T2", nullptr}, {0xCA, "TR2", "TR2"}, {0xCB, "EXEN2", "EXEN2"},
    {0xCC, "TCLK", "TCLK"}, {0xCD, "RCLK", "RCLK"}, {0xCE, "EXF2", "EXF2"}, {0xCF, "TF2", "TF2"},
    // PSW
    {0xD0, "P", "P"}, {0xD2, "OV", "OV"}, {0xD3, "RS0", "RS0"}, {0xD4, "RS1", "RS1"},
    {0xD5, "F0", "F0"}, {0xD6, "AC", "AC"}, {0xD7, "CY", "CY"},
};

template <std::size_t N>
constexpr bool ascending(const RegisterName (&names)[N]) {
    for (std::size_t i = 1; i < N; ++i)
        if (names[i - 1].address >= names[i].address) return false;
    return true;
}
static_assert(ascending(registers) && ascending(bits), "one name per address, in address order");

// Each address's entry, or nullptr.
template <std::size_t N>
constexpr std::array<const RegisterName *, 256> index_of(const RegisterName (&names)[N]) {
    std::array<const RegisterName *, 256> index{};
    for (const RegisterName &name : names) index[name.address] = &name;
    return index;
}
constexpr std::array<const RegisterName *, 256> register_index = index_of(registers);
constexpr std::array<const RegisterName *, 256> bit_index = index_of(bits);

}  // namespace

const RegisterName *register_name(std::uint8_t direct_address) { return register_index[direct_address]; }

const RegisterName *bit_name(std::uint8_t bit_address) { return bit_index[bit_address]; }
