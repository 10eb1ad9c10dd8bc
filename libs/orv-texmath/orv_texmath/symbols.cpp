/*
 * Holds the vocabulary of math commands as constant tables and answers lookups by command name:
 * symbols, big operators, named operators and accents. Each lookup fills a hash map on its first
 * call, keeps it for the life of the program, and returns a copy of the entry or nullopt for an
 * unknown name. A second part works on single characters: map_variant turns a plain letter or
 * digit into its counterpart in Unicode's mathematical alphabets, and char_class gives the atom
 * class of a typed character. The symbol table serves both sides, since char_class also searches
 * it by code point, so the order of its rows matters.
 */
#include <orv_texmath/symbols.hpp>

#include <orv/packed_strings.hpp>

#include <array>
#include <iterator>
#include <string>
#include <unordered_map>

namespace orv_texmath {
namespace {

using C = AtomClass;

// One row of kSymbols, the source that kSymbolNames and kSymbolInfos are derived from. Rows may
// share a code point under several names. A repeated name is harmless as long as its rows agree:
// "infty" is listed twice with the same values, and find_symbol keeps the first.
struct Named {
  // The command without its backslash, matched exactly and with case: "Vert" is 0x2016 while
  // "vert" is 0x7C. Names made of one sign, such as "|" or "{", are ordinary keys too.
  std::string_view name;
  // Mostly the plain character, which map_variant can restyle later. Some rows hold a character
  // already inside a math alphabet: "varGamma" is 0x1D6E4, the same value map_variant gives Gamma
  // (0x393) under Variant::Italic. Since is_greek does not accept 0x1D6E4, map_variant returns it
  // unchanged for each variant.
  char32_t cp;
  // Belongs to the name, not to the character: 0x25B3 is Ord as "triangle", Rel as "vartriangle"
  // and Bin as "bigtriangleup". Rows that share a code point therefore cannot be merged without
  // losing a class.
  AtomClass cls;
};

// Named symbols: letters, operators, relations, arrows, delimiters and the ordinary signs.
constexpr Named kSymbols[] = {
    // Greek, lower case (drawn italic) and upper case (drawn upright)
    {"alpha", 0x3B1, C::Ord}, {"beta", 0x3B2, C::Ord}, {"gamma", 0x3B3, C::Ord},
    {"delta", 0x3B4, C::Ord}, {"epsilon", 0x3F5, C::Ord}, {"varepsilon", 0x3B5, C::Ord},
    {"zeta", 0x3B6, C::Ord}, {"eta", 0x3B7, C::Ord}, {"theta", 0x3B8, C::Ord},
    {"vartheta", 0x3D1, C::Ord}, {"iota", 0x3B9, C::Ord}, {"kappa", 0x3BA, C::Ord},
    {"varkappa", 0x3F0, C::Ord}, {"lambda", 0x3BB, C::Ord}, {"mu", 0x3BC, C::Ord},
    {"nu", 0x3BD, C::Ord}, {"xi", 0x3BE, C::Ord}, {"omicron", 0x3BF, C::Ord},
    {"pi", 0x3C0, C::Ord}, {"varpi", 0x3D6, C::Ord}, {"rho", 0x3C1, C::Ord},
    {"varrho", 0x3F1, C::Ord}, {"sigma", 0x3C3, C::Ord}, {"varsigma", 0x3C2, C::Ord},
    {"tau", 0x3C4, C::Ord}, {"upsilon", 0x3C5, C::Ord}, {"phi", 0x3D5, C::Ord},
    {"varphi", 0x3C6, C::Ord}, {"chi", 0x3C7, C::Ord}, {"psi", 0x3C8, C::Ord},
    {"omega", 0x3C9, C::Ord}, {"digamma", 0x3DD, C::Ord}, {"thetasym", 0x3D1, C::Ord},
    {"Gamma", 0x393, C::Ord}, {"Delta", 0x394, C::Ord}, {"Theta", 0x398, C::Ord},
    {"Lambda", 0x39B, C::Ord}, {"Xi", 0x39E, C::Ord}, {"Pi", 0x3A0, C::Ord},
    {"Sigma", 0x3A3, C::Ord}, {"Upsilon", 0x3A5, C::Ord}, {"Phi", 0x3A6, C::Ord},
    {"Psi", 0x3A8, C::Ord}, {"Omega", 0x3A9, C::Ord},
    {"Alpha", 0x391, C::Ord}, {"Beta", 0x392, C::Ord}, {"Epsilon", 0x395, C::Ord},
    {"Zeta", 0x396, C::Ord}, {"Eta", 0x397, C::Ord}, {"Iota", 0x399, C::Ord},
    {"Kappa", 0x39A, C::Ord}, {"Mu", 0x39C, C::Ord}, {"Nu", 0x39D, C::Ord},
    {"Omicron", 0x39F, C::Ord}, {"Rho", 0x3A1, C::Ord}, {"Tau", 0x3A4, C::Ord},
    {"Chi", 0x3A7, C::Ord},
    {"varGamma", 0x1D6E4, C::Ord}, {"varDelta", 0x1D6E5, C::Ord}, {"varTheta", 0x1D6E9, C::Ord},
    {"varLambda", 0x1D6EC, C::Ord}, {"varXi", 0x1D6EF, C::Ord}, {"varPi", 0x1D6F1, C::Ord},
    {"varSigma", 0x1D6F4, C::Ord}, {"varUpsilon", 0x1D6F6, C::Ord}, {"varPhi", 0x1D6F7, C::Ord},
    {"varPsi", 0x1D6F9, C::Ord}, {"varOmega", 0x1D6FA, C::Ord},
    // letter-like signs
    {"aleph", 0x2135, C::Ord}, {"alef", 0x2135, C::Ord}, {"alefsym", 0x2135, C::Ord},
    {"beth", 0x2136, C::Ord}, {"gimel", 0x2137, C::Ord}, {"daleth", 0x2138, C::Ord},
    {"hbar", 0x210F, C::Ord}, {"hslash", 0x210F, C::Ord}, {"ell", 0x2113, C::Ord},
    {"wp", 0x2118, C::Ord}, {"weierp", 0x2118, C::Ord}, {"Re", 0x211C, C::Ord},
    {"real", 0x211C, C::Ord}, {"Im", 0x2111, C::Ord}, {"image", 0x2111, C::Ord},
    {"partial", 0x2202, C::Ord}, {"infty", 0x221E, C::Ord}, {"infin", 0x221E, C::Ord},
    {"nabla", 0x2207, C::Ord}, {"imath", 0x1D6A4, C::Ord}, {"jmath", 0x1D6A5, C::Ord},
    {"eth", 0xF0, C::Ord}, {"mho", 0x2127, C::Ord}, {"Finv", 0x2132, C::Ord},
    {"Game", 0x2141, C::Ord}, {"Bbbk", 0x1D55C, C::Ord}, {"complement", 0x2201, C::Ord},
    {"Complex", 0x2102, C::Ord}, {"cnums", 0x2102, C::Ord}, {"N", 0x2115, C::Ord},
    {"natnums", 0x2115, C::Ord}, {"R", 0x211D, C::Ord}, {"Reals", 0x211D, C::Ord},
    {"reals", 0x211D, C::Ord}, {"Z", 0x2124, C::Ord}, {"AA", 0xC5, C::Ord}, {"aa", 0xE5, C::Ord},
    {"S", 0xA7, C::Ord}, {"sect", 0xA7, C::Ord}, {"P", 0xB6, C::Ord}, {"pounds", 0xA3, C::Ord},
    {"mathsterling", 0xA3, C::Ord}, {"yen", 0xA5, C::Ord}, {"copyright", 0xA9, C::Ord},
    {"textcopyright", 0xA9, C::Ord}, {"circledR", 0xAE, C::Ord}, {"textregistered", 0xAE, C::Ord},
    {"circledS", 0x24C8, C::Ord}, {"dag", 0x2020, C::Ord}, {"ddag", 0x2021, C::Ord},
    {"maltese", 0x2720, C::Ord}, {"checkmark", 0x2713, C::Ord}, {"degree", 0xB0, C::Ord},
    // ordinary signs
    {"forall", 0x2200, C::Ord}, {"exists", 0x2203, C::Ord}, {"exist", 0x2203, C::Ord},
    {"nexists", 0x2204, C::Ord}, {"emptyset", 0x2205, C::Ord}, {"empty", 0x2205, C::Ord},
    {"varnothing", 0x2300, C::Ord}, {"neg", 0xAC, C::Ord}, {"lnot", 0xAC, C::Ord},
    {"top", 0x22A4, C::Ord}, {"bot", 0x22A5, C::Ord}, {"angle", 0x2220, C::Ord},
    {"measuredangle", 0x2221, C::Ord}, {"sphericalangle", 0x2222, C::Ord},
    {"triangle", 0x25B3, C::Ord}, {"vartriangle", 0x25B3, C::Rel}, {"triangledown", 0x25BD, C::Ord},
    {"blacktriangle", 0x25B2, C::Ord}, {"blacktriangledown", 0x25BC, C::Ord},
    {"square", 0x25A1, C::Ord}, {"Box", 0x25A1, C::Ord}, {"blacksquare", 0x25A0, C::Ord},
    {"lozenge", 0x25CA, C::Ord}, {"blacklozenge", 0x29EB, C::Ord}, {"Diamond", 0x25CA, C::Ord},
    {"bigstar", 0x2605, C::Ord}, {"diagup", 0x2571, C::Ord}, {"diagdown", 0x2572, C::Ord},
    {"backprime", 0x2035, C::Ord}, {"prime", 0x2032, C::Ord}, {"flat", 0x266D, C::Ord},
    {"natural", 0x266E, C::Ord}, {"sharp", 0x266F, C::Ord}, {"clubsuit", 0x2663, C::Ord},
    {"clubs", 0x2663, C::Ord}, {"diamondsuit", 0x2662, C::Ord}, {"diamonds", 0x2662, C::Ord},
    {"heartsuit", 0x2661, C::Ord}, {"hearts", 0x2661, C::Ord}, {"spadesuit", 0x2660, C::Ord},
    {"spades", 0x2660, C::Ord}, {"surd", 0x221A, C::Ord}, {"infty", 0x221E, C::Ord},
    {"backslash", 0x5C, C::Ord}, {"Vert", 0x2016, C::Ord}, {"|", 0x2016, C::Ord},
    {"vert", 0x7C, C::Ord}, {"#", 0x23, C::Ord}, {"$", 0x24, C::Ord}, {"%", 0x25, C::Ord},
    {"&", 0x26, C::Ord}, {"_", 0x5F, C::Ord}, {"ldots", 0x2026, C::Inner},
    {"mathellipsis", 0x2026, C::Inner}, {"cdots", 0x22EF, C::Inner}, {"vdots", 0x22EE, C::Ord},
    {"varvdots", 0x22EE, C::Ord}, {"ddots", 0x22F1, C::Inner}, {"dotsc", 0x2026, C::Inner},
    {"dotsb", 0x22EF, C::Inner}, {"dotsm", 0x22EF, C::Inner}, {"dotsi", 0x22EF, C::Inner},
    {"dotso", 0x2026, C::Inner}, {"dotsx", 0x2026, C::Inner}, {"dots", 0x2026, C::Inner},
    {"ldotp", 0x2E, C::Punct}, {"cdotp", 0x22C5, C::Punct}, {"colon", 0x3A, C::Punct},
    {"ratio", 0x2236, C::Rel}, {"lq", 0x2018, C::Ord}, {"rq", 0x2019, C::Ord},
    {"textbackslash", 0x5C, C::Ord}, {"textasciitilde", 0x7E, C::Ord},
    // binary operators
    {"pm", 0xB1, C::Bin}, {"plusmn", 0xB1, C::Bin}, {"mp", 0x2213, C::Bin},
    {"times", 0xD7, C::Bin}, {"div", 0xF7, C::Bin}, {"cdot", 0x22C5, C::Bin},
    {"sdot", 0x22C5, C::Bin}, {"centerdot", 0x22C5, C::Bin}, {"ast", 0x2217, C::Bin},
    {"star", 0x22C6, C::Bin}, {"circ", 0x2218, C::Bin}, {"bullet", 0x2219, C::Bin},
    {"bull", 0x2219, C::Bin}, {"cap", 0x2229, C::Bin}, {"cup", 0x222A, C::Bin},
    {"uplus", 0x228E, C::Bin}, {"sqcap", 0x2293, C::Bin}, {"sqcup", 0x2294, C::Bin},
    {"vee", 0x2228, C::Bin}, {"lor", 0x2228, C::Bin}, {"wedge", 0x2227, C::Bin},
    {"land", 0x2227, C::Bin}, {"setminus", 0x2216, C::Bin}, {"smallsetminus", 0x2216, C::Bin},
    {"wr", 0x2240, C::Bin}, {"diamond", 0x22C4, C::Bin}, {"bigtriangleup", 0x25B3, C::Bin},
    {"bigtriangledown", 0x25BD, C::Bin}, {"triangleleft", 0x25C3, C::Bin},
    {"triangleright", 0x25B9, C::Bin}, {"lhd", 0x22B2, C::Bin}, {"rhd", 0x22B3, C::Bin},
    {"unlhd", 0x22B4, C::Bin}, {"unrhd", 0x22B5, C::Bin}, {"oplus", 0x2295, C::Bin},
    {"ominus", 0x2296, C::Bin}, {"otimes", 0x2297, C::Bin}, {"oslash", 0x2298, C::Bin},
    {"odot", 0x2299, C::Bin}, {"bigcirc", 0x25EF, C::Bin}, {"dagger", 0x2020, C::Bin},
    {"ddagger", 0x2021, C::Bin}, {"amalg", 0x2A3F, C::Bin}, {"dotplus", 0x2214, C::Bin},
    {"ltimes", 0x22C9, C::Bin}, {"rtimes", 0x22CA, C::Bin}, {"leftthreetimes", 0x22CB, C::Bin},
    {"rightthreetimes", 0x22CC, C::Bin}, {"curlywedge", 0x22CF, C::Bin},
    {"curlyvee", 0x22CE, C::Bin}, {"barwedge", 0x22BC, C::Bin}, {"veebar", 0x22BB, C::Bin},
    {"doublebarwedge", 0x2A5E, C::Bin}, {"boxminus", 0x229F, C::Bin}, {"boxtimes", 0x22A0, C::Bin},
    {"boxdot", 0x22A1, C::Bin}, {"boxplus", 0x229E, C::Bin}, {"divideontimes", 0x22C7, C::Bin},
    {"Cap", 0x22D2, C::Bin}, {"doublecap", 0x22D2, C::Bin}, {"Cup", 0x22D3, C::Bin},
    {"doublecup", 0x22D3, C::Bin}, {"circledast", 0x229B, C::Bin}, {"circledcirc", 0x229A, C::Bin},
    {"circleddash", 0x229D, C::Bin}, {"intercal", 0x22BA, C::Bin}, {"minuso", 0x29B5, C::Bin},
    {"gtrdot", 0x22D7, C::Bin}, {"lessdot", 0x22D6, C::Bin},
    // relations
    {"leq", 0x2264, C::Rel}, {"le", 0x2264, C::Rel}, {"geq", 0x2265, C::Rel},
    {"ge", 0x2265, C::Rel}, {"neq", 0x2260, C::Rel}, {"ne", 0x2260, C::Rel},
    {"equiv", 0x2261, C::Rel}, {"approx", 0x2248, C::Rel}, {"cong", 0x2245, C::Rel},
    {"sim", 0x223C, C::Rel}, {"simeq", 0x2243, C::Rel}, {"asymp", 0x224D, C::Rel},
    {"propto", 0x221D, C::Rel}, {"varpropto", 0x221D, C::Rel}, {"ll", 0x226A, C::Rel},
    {"gg", 0x226B, C::Rel}, {"lll", 0x22D8, C::Rel}, {"llless", 0x22D8, C::Rel},
    {"ggg", 0x22D9, C::Rel}, {"gggtr", 0x22D9, C::Rel}, {"subset", 0x2282, C::Rel},
    {"supset", 0x2283, C::Rel}, {"subseteq", 0x2286, C::Rel}, {"supseteq", 0x2287, C::Rel},
    {"sub", 0x2282, C::Rel}, {"sube", 0x2286, C::Rel}, {"supe", 0x2287, C::Rel},
    {"subsetneq", 0x228A, C::Rel}, {"supsetneq", 0x228B, C::Rel}, {"varsubsetneq", 0x228A, C::Rel},
    {"varsupsetneq", 0x228B, C::Rel}, {"subseteqq", 0x2AC5, C::Rel}, {"supseteqq", 0x2AC6, C::Rel},
    {"subsetneqq", 0x2ACB, C::Rel}, {"supsetneqq", 0x2ACC, C::Rel}, {"varsubsetneqq", 0x2ACB, C::Rel},
    {"varsupsetneqq", 0x2ACC, C::Rel}, {"Subset", 0x22D0, C::Rel}, {"Supset", 0x22D1, C::Rel},
    {"sqsubset", 0x228F, C::Rel}, {"sqsupset", 0x2290, C::Rel}, {"sqsubseteq", 0x2291, C::Rel},
    {"sqsupseteq", 0x2292, C::Rel}, {"in", 0x2208, C::Rel}, {"isin", 0x2208, C::Rel},
    {"ni", 0x220B, C::Rel}, {"owns", 0x220B, C::Rel}, {"notin", 0x2209, C::Rel},
    {"notni", 0x220C, C::Rel}, {"vdash", 0x22A2, C::Rel}, {"dashv", 0x22A3, C::Rel},
    {"models", 0x22A8, C::Rel}, {"vDash", 0x22A8, C::Rel}, {"Vdash", 0x22A9, C::Rel},
    {"Vvdash", 0x22AA, C::Rel}, {"nvdash", 0x22AC, C::Rel}, {"nvDash", 0x22AD, C::Rel},
    {"nVdash", 0x22AE, C::Rel}, {"nVDash", 0x22AF, C::Rel}, {"mid", 0x2223, C::Rel},
    {"nmid", 0x2224, C::Rel}, {"parallel", 0x2225, C::Rel}, {"nparallel", 0x2226, C::Rel},
    {"shortmid", 0x2223, C::Rel}, {"nshortmid", 0x2224, C::Rel}, {"shortparallel", 0x2225, C::Rel},
    {"nshortparallel", 0x2226, C::Rel}, {"perp", 0x27C2, C::Rel}, {"smile", 0x2323, C::Rel},
    {"frown", 0x2322, C::Rel}, {"smallsmile", 0x2323, C::Rel}, {"smallfrown", 0x2322, C::Rel},
    {"bowtie", 0x22C8, C::Rel}, {"Join", 0x22C8, C::Rel}, {"prec", 0x227A, C::Rel},
    {"succ", 0x227B, C::Rel}, {"preceq", 0x2AAF, C::Rel}, {"succeq", 0x2AB0, C::Rel},
    {"preccurlyeq", 0x227C, C::Rel}, {"succcurlyeq", 0x227D, C::Rel}, {"precsim", 0x227E, C::Rel},
    {"succsim", 0x227F, C::Rel}, {"precapprox", 0x2AB7, C::Rel}, {"succapprox", 0x2AB8, C::Rel},
    {"precnapprox", 0x2AB9, C::Rel}, {"succnapprox", 0x2ABA, C::Rel}, {"precneqq", 0x2AB5, C::Rel},
    {"succneqq", 0x2AB6, C::Rel}, {"precnsim", 0x22E8, C::Rel}, {"succnsim", 0x22E9, C::Rel},
    {"nprec", 0x2280, C::Rel}, {"nsucc", 0x2281, C::Rel}, {"npreceq", 0x22E0, C::Rel},
    {"nsucceq", 0x22E1, C::Rel}, {"curlyeqprec", 0x22DE, C::Rel}, {"curlyeqsucc", 0x22DF, C::Rel},
    {"doteq", 0x2250, C::Rel}, {"doteqdot", 0x2251, C::Rel}, {"Doteq", 0x2251, C::Rel},
    {"fallingdotseq", 0x2252, C::Rel}, {"risingdotseq", 0x2253, C::Rel}, {"eqcirc", 0x2256, C::Rel},
    {"circeq", 0x2257, C::Rel}, {"triangleq", 0x225C, C::Rel}, {"bumpeq", 0x224F, C::Rel},
    {"Bumpeq", 0x224E, C::Rel}, {"approxeq", 0x224A, C::Rel}, {"thickapprox", 0x2248, C::Rel},
    {"thicksim", 0x223C, C::Rel}, {"backsim", 0x223D, C::Rel}, {"backsimeq", 0x22CD, C::Rel},
    {"eqsim", 0x2242, C::Rel}, {"ncong", 0x2247, C::Rel}, {"nsim", 0x2241, C::Rel},
    {"lessgtr", 0x2276, C::Rel}, {"gtrless", 0x2277, C::Rel}, {"lesseqgtr", 0x22DA, C::Rel},
    {"gtreqless", 0x22DB, C::Rel}, {"lesseqqgtr", 0x2A8B, C::Rel}, {"gtreqqless", 0x2A8C, C::Rel},
    {"lesssim", 0x2272, C::Rel}, {"gtrsim", 0x2273, C::Rel}, {"lessapprox", 0x2A85, C::Rel},
    {"gtrapprox", 0x2A86, C::Rel}, {"leqq", 0x2266, C::Rel}, {"geqq", 0x2267, C::Rel},
    {"leqslant", 0x2A7D, C::Rel}, {"geqslant", 0x2A7E, C::Rel}, {"eqslantless", 0x2A95, C::Rel},
    {"eqslantgtr", 0x2A96, C::Rel}, {"lneq", 0x2A87, C::Rel}, {"gneq", 0x2A88, C::Rel},
    {"lneqq", 0x2268, C::Rel}, {"gneqq", 0x2269, C::Rel}, {"lvertneqq", 0x2268, C::Rel},
    {"gvertneqq", 0x2269, C::Rel}, {"lnsim", 0x22E6, C::Rel}, {"gnsim", 0x22E7, C::Rel},
    {"lnapprox", 0x2A89, C::Rel}, {"gnapprox", 0x2A8A, C::Rel}, {"nless", 0x226E, C::Rel},
    {"ngtr", 0x226F, C::Rel}, {"nleq", 0x2270, C::Rel}, {"ngeq", 0x2271, C::Rel},
    {"nleqq", 0x2266, C::Rel}, {"ngeqq", 0x2267, C::Rel}, {"nleqslant", 0x2A7D, C::Rel},
    {"ngeqslant", 0x2A7E, C::Rel}, {"nsubseteq", 0x2288, C::Rel}, {"nsupseteq", 0x2289, C::Rel},
    {"between", 0x226C, C::Rel},
    {"pitchfork", 0x22D4, C::Rel}, {"backepsilon", 0x220D, C::Rel}, {"because", 0x2235, C::Rel},
    {"therefore", 0x2234, C::Rel}, {"vartriangleleft", 0x22B2, C::Rel},
    {"vartriangleright", 0x22B3, C::Rel}, {"trianglelefteq", 0x22B4, C::Rel},
    {"trianglerighteq", 0x22B5, C::Rel}, {"ntriangleleft", 0x22EA, C::Rel},
    {"ntriangleright", 0x22EB, C::Rel}, {"ntrianglelefteq", 0x22EC, C::Rel},
    {"ntrianglerighteq", 0x22ED, C::Rel}, {"blacktriangleleft", 0x25C0, C::Rel},
    {"blacktriangleright", 0x25B6, C::Rel}, {"multimap", 0x22B8, C::Rel},
    {"origof", 0x22B6, C::Rel}, {"imageof", 0x22B7, C::Rel}, {"lt", 0x3C, C::Rel},
    {"gt", 0x3E, C::Rel}, {"gets", 0x2190, C::Rel}, {"to", 0x2192, C::Rel},
    {"coloneqq", 0x2254, C::Rel}, {"Coloneqq", 0x2A74, C::Rel}, {"eqqcolon", 0x2255, C::Rel},
    {"vcentcolon", 0x2236, C::Rel}, {"dblcolon", 0x2237, C::Rel}, {"coloncolon", 0x2237, C::Rel},
    // arrows
    {"leftarrow", 0x2190, C::Rel}, {"rightarrow", 0x2192, C::Rel}, {"uparrow", 0x2191, C::Rel},
    {"downarrow", 0x2193, C::Rel}, {"leftrightarrow", 0x2194, C::Rel}, {"updownarrow", 0x2195, C::Rel},
    {"Leftarrow", 0x21D0, C::Rel}, {"Rightarrow", 0x21D2, C::Rel}, {"Uparrow", 0x21D1, C::Rel},
    {"Downarrow", 0x21D3, C::Rel}, {"Leftrightarrow", 0x21D4, C::Rel}, {"Updownarrow", 0x21D5, C::Rel},
    {"longleftarrow", 0x27F5, C::Rel}, {"longrightarrow", 0x27F6, C::Rel},
    {"longleftrightarrow", 0x27F7, C::Rel}, {"Longleftarrow", 0x27F8, C::Rel},
    {"Longrightarrow", 0x27F9, C::Rel}, {"Longleftrightarrow", 0x27FA, C::Rel},
    {"mapsto", 0x21A6, C::Rel}, {"longmapsto", 0x27FC, C::Rel}, {"hookleftarrow", 0x21A9, C::Rel},
    {"hookrightarrow", 0x21AA, C::Rel}, {"nearrow", 0x2197, C::Rel}, {"searrow", 0x2198, C::Rel},
    {"swarrow", 0x2199, C::Rel}, {"nwarrow", 0x2196, C::Rel}, {"leftharpoonup", 0x21BC, C::Rel},
    {"leftharpoondown", 0x21BD, C::Rel}, {"rightharpoonup", 0x21C0, C::Rel},
    {"rightharpoondown", 0x21C1, C::Rel}, {"upharpoonleft", 0x21BF, C::Rel},
    {"upharpoonright", 0x21BE, C::Rel}, {"downharpoonleft", 0x21C3, C::Rel},
    {"downharpoonright", 0x21C2, C::Rel}, {"rightleftharpoons", 0x21CC, C::Rel},
    {"leftrightharpoons", 0x21CB, C::Rel}, {"leftleftarrows", 0x21C7, C::Rel},
    {"rightrightarrows", 0x21C9, C::Rel}, {"leftrightarrows", 0x21C6, C::Rel},
    {"rightleftarrows", 0x21C4, C::Rel}, {"upuparrows", 0x21C8, C::Rel},
    {"downdownarrows", 0x21CA, C::Rel}, {"Lleftarrow", 0x21DA, C::Rel},
    {"Rrightarrow", 0x21DB, C::Rel}, {"twoheadleftarrow", 0x219E, C::Rel},
    {"twoheadrightarrow", 0x21A0, C::Rel}, {"leftarrowtail", 0x21A2, C::Rel},
    {"rightarrowtail", 0x21A3, C::Rel}, {"looparrowleft", 0x21AB, C::Rel},
    {"looparrowright", 0x21AC, C::Rel}, {"curvearrowleft", 0x21B6, C::Rel},
    {"curvearrowright", 0x21B7, C::Rel}, {"circlearrowleft", 0x21BA, C::Rel},
    {"circlearrowright", 0x21BB, C::Rel}, {"Lsh", 0x21B0, C::Rel}, {"Rsh", 0x21B1, C::Rel},
    {"leftrightsquigarrow", 0x21AD, C::Rel}, {"rightsquigarrow", 0x21DD, C::Rel},
    {"leadsto", 0x21DD, C::Rel}, {"dashleftarrow", 0x21E0, C::Rel}, {"dashrightarrow", 0x21E2, C::Rel},
    {"nleftarrow", 0x219A, C::Rel}, {"nrightarrow", 0x219B, C::Rel}, {"nleftrightarrow", 0x21AE, C::Rel},
    {"nLeftarrow", 0x21CD, C::Rel}, {"nRightarrow", 0x21CF, C::Rel}, {"nLeftrightarrow", 0x21CE, C::Rel},
    {"restriction", 0x21BE, C::Rel}, {"larr", 0x2190, C::Rel}, {"rarr", 0x2192, C::Rel},
    {"uarr", 0x2191, C::Rel}, {"darr", 0x2193, C::Rel}, {"harr", 0x2194, C::Rel},
    {"lrarr", 0x2194, C::Rel}, {"Larr", 0x21D0, C::Rel}, {"lArr", 0x21D0, C::Rel},
    {"Rarr", 0x21D2, C::Rel}, {"rArr", 0x21D2, C::Rel}, {"Uarr", 0x21D1, C::Rel},
    {"uArr", 0x21D1, C::Rel}, {"Darr", 0x21D3, C::Rel}, {"dArr", 0x21D3, C::Rel},
    {"Harr", 0x21D4, C::Rel}, {"hArr", 0x21D4, C::Rel}, {"Lrarr", 0x21D4, C::Rel},
    {"lrArr", 0x21D4, C::Rel},
    // delimiters
    {"lbrace", 0x7B, C::Open}, {"rbrace", 0x7D, C::Close}, {"{", 0x7B, C::Open},
    {"}", 0x7D, C::Close}, {"lbrack", 0x5B, C::Open}, {"rbrack", 0x5D, C::Close},
    {"lparen", 0x28, C::Open}, {"rparen", 0x29, C::Close}, {"langle", 0x27E8, C::Open},
    {"rangle", 0x27E9, C::Close}, {"lang", 0x27E8, C::Open}, {"rang", 0x27E9, C::Close},
    {"lceil", 0x2308, C::Open}, {"rceil", 0x2309, C::Close}, {"lfloor", 0x230A, C::Open},
    {"rfloor", 0x230B, C::Close}, {"lvert", 0x7C, C::Open}, {"rvert", 0x7C, C::Close},
    {"lVert", 0x2016, C::Open}, {"rVert", 0x2016, C::Close}, {"lgroup", 0x27EE, C::Open},
    {"rgroup", 0x27EF, C::Close}, {"lmoustache", 0x23B0, C::Open}, {"rmoustache", 0x23B1, C::Close},
    {"llbracket", 0x27E6, C::Open}, {"rrbracket", 0x27E7, C::Close}, {"lBrace", 0x2983, C::Open},
    {"rBrace", 0x2984, C::Close}, {"ulcorner", 0x231C, C::Open}, {"urcorner", 0x231D, C::Close},
    {"llcorner", 0x231E, C::Open}, {"lrcorner", 0x231F, C::Close},
};

// The table above is read at compile time only: the program holds its names packed into one run
// of characters, and the characters and classes beside them, none of it an address to relocate.
constexpr auto kSymbolName = [](const Named& s) { return std::array{s.name}; };
// The packed size has to be a template argument, so packed_bytes works it out from the same table
// and the same projection that pack_strings then gets. Both calls must be given identical
// arguments. The projection yields an array of one string for each row, which is why the name is
// read back later as field 0.
constexpr auto kSymbolNames = orv::pack_strings<orv::packed_bytes(kSymbols, kSymbolName)>(kSymbols, kSymbolName);
// Runs parallel to kSymbolNames: entry i of both comes from kSymbols[i]. Anything that sorts,
// filters or drops rows must do so in kSymbols itself, or names would pair up with the wrong
// characters.
constexpr auto kSymbolInfos = [] {
  // The size is taken from kSymbols, so adding a row there needs no other edit. The braces give
  // each element a value before the loop assigns it.
  std::array<SymbolInfo, std::size(kSymbols)> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = SymbolInfo{kSymbols[i].cp, kSymbols[i].cls};
  return out;
}();

// The flag after the code point is part of what tells entries apart: "int" and "intop" both carry
// 0x222B and differ in the flag alone. A code point is therefore not enough to identify an
// operator here.
constexpr std::pair<std::string_view, BigOpInfo> kBigOps[] = {
    {"sum", {0x2211, true}}, {"prod", {0x220F, true}}, {"coprod", {0x2210, true}},
    {"bigcup", {0x22C3, true}}, {"bigcap", {0x22C2, true}}, {"bigvee", {0x22C1, true}},
    {"bigwedge", {0x22C0, true}}, {"bigoplus", {0x2A01, true}}, {"bigotimes", {0x2A02, true}},
    {"bigodot", {0x2A00, true}}, {"biguplus", {0x2A04, true}}, {"bigsqcup", {0x2A06, true}},
    {"int", {0x222B, false}}, {"iint", {0x222C, false}}, {"iiint", {0x222D, false}},
    {"oint", {0x222E, false}}, {"oiint", {0x222F, false}}, {"oiiint", {0x2230, false}},
    {"intop", {0x222B, true}}, {"smallint", {0x222B, false}},
};

// The key is the command and the inner string is the text that goes with it. They are usually
// equal but need not be: "limsup" carries "lim sup" and "argmax" carries "arg max", with a space.
// Code that wants the text has to take it from the entry rather than reuse the name it looked up.
constexpr std::pair<std::string_view, NamedOpInfo> kNamedOps[] = {
    {"arccos", {"arccos", false}}, {"arcsin", {"arcsin", false}}, {"arctan", {"arctan", false}},
    {"arctg", {"arctg", false}}, {"arcctg", {"arcctg", false}}, {"arg", {"arg", false}},
    {"ch", {"ch", false}}, {"cos", {"cos", false}}, {"cosec", {"cosec", false}},
    {"cosh", {"cosh", false}}, {"cot", {"cot", false}}, {"cotg", {"cotg", false}},
    {"coth", {"coth", false}}, {"csc", {"csc", false}}, {"ctg", {"ctg", false}},
    {"cth", {"cth", false}}, {"deg", {"deg", false}}, {"dim", {"dim", false}},
    {"exp", {"exp", false}}, {"hom", {"hom", false}}, {"ker", {"ker", false}},
    {"lg", {"lg", false}}, {"ln", {"ln", false}}, {"log", {"log", false}},
    {"sec", {"sec", false}}, {"sin", {"sin", false}}, {"sinh", {"sinh", false}},
    {"sh", {"sh", false}}, {"tan", {"tan", false}}, {"tanh", {"tanh", false}},
    {"tg", {"tg", false}}, {"th", {"th", false}},
    {"det", {"det", true}}, {"gcd", {"gcd", true}}, {"inf", {"inf", true}},
    {"lim", {"lim", true}}, {"liminf", {"lim inf", true}}, {"limsup", {"lim sup", true}},
    {"max", {"max", true}}, {"min", {"min", true}}, {"Pr", {"Pr", true}},
    {"sup", {"sup", true}}, {"argmax", {"arg max", true}}, {"argmin", {"arg min", true}},
    {"injlim", {"inj lim", true}}, {"projlim", {"proj lim", true}}, {"plim", {"plim", true}},
};

// The same mark can serve several commands, told apart by the two flags. "hat" and "widehat" share
// 0x302 and differ in the first flag; "overrightarrow" and "underrightarrow" share 0x2192 and
// differ in the second. The second flag is set for "utilde" and for the names that start with
// "under", and each of those rows has the first flag set as well.
constexpr std::pair<std::string_view, AccentInfo> kAccents[] = {
    {"hat", {0x302, false, false}}, {"check", {0x30C, false, false}},
    {"tilde", {0x303, false, false}}, {"acute", {0x301, false, false}},
    {"grave", {0x300, false, false}}, {"dot", {0x307, false, false}},
    {"ddot", {0x308, false, false}}, {"breve", {0x306, false, false}},
    {"bar", {0x304, false, false}}, {"vec", {0x20D7, false, false}},
    {"mathring", {0x30A, false, false}}, {"widehat", {0x302, true, false}},
    {"widecheck", {0x30C, true, false}}, {"widetilde", {0x303, true, false}},
    {"utilde", {0x330, true, true}},
    {"overrightarrow", {0x2192, true, false}}, {"overleftarrow", {0x2190, true, false}},
    {"overleftrightarrow", {0x2194, true, false}}, {"Overrightarrow", {0x21D2, true, false}},
    {"overrightharpoon", {0x21C0, true, false}}, {"overleftharpoon", {0x21BC, true, false}},
    {"underrightarrow", {0x2192, true, true}}, {"underleftarrow", {0x2190, true, true}},
    {"underleftrightarrow", {0x2194, true, true}},
    {"overgroup", {0x23E0, true, false}}, {"undergroup", {0x23E1, true, true}},
    {"overbrace", {0x23DE, true, false}}, {"underbrace", {0x23DF, true, true}},
    {"overlinesegment", {0x20E9, true, false}}, {"underlinesegment", {0x20E9, true, true}},
};

// Turns an array of pairs into a map for the big operator, named operator and accent lookups. The
// caller names Map explicitly, because it cannot be deduced from the table; Table is deduced as a
// reference to the array, which keeps its length for the range loop.
template <typename Map, typename Table>
Map build(const Table& table) {
  Map m;
  // The string_view key is copied but not its characters. That works because the tables passed in
  // are constants whose names are string literals, which outlive the maps. A table built from
  // temporary strings would leave dangling keys. With emplace the first of two equal names stays.
  for (const auto& [k, v] : table) m.emplace(k, v);
  return m;
}

}  // namespace

// Expects the bare command name. No row has an empty name, so an empty view gives nullopt like any
// unknown name.
std::optional<SymbolInfo> find_symbol(std::string_view name) {
  // A function-local static is initialised once, on the first call, and C++ makes concurrent first
  // calls wait for it. After that the map is only read. It does not use build, because names and
  // values live in two separate arrays rather than in one array of pairs.
  static const auto table = [] {
    std::unordered_map<std::string_view, SymbolInfo> m;
    // The shared index i joins the two arrays again. The map stores views, so the characters that
    // at refers to must live as long as this static map. For the repeated "infty" the second
    // emplace changes nothing.
    for (std::size_t i = 0; i < kSymbolInfos.size(); ++i) m.emplace(kSymbolNames.at(i, 0), kSymbolInfos[i]);
    return m;
  }();
  auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  // Hands out a copy, so a caller can alter its result without touching the shared table.
  return it->second;
}

std::optional<BigOpInfo> find_big_operator(std::string_view name) {
  // The map type is spelled out because build cannot work it out from kBigOps. The keys point at
  // the literals in that table.
  static const auto table = build<std::unordered_map<std::string_view, BigOpInfo>>(kBigOps);
  auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::optional<NamedOpInfo> find_named_operator(std::string_view name) {
  // Built separately from the symbol and big operator maps, so a name found here says nothing
  // about the others. A caller that accepts several kinds of command has to query each lookup and
  // decide the order itself.
  static const auto table = build<std::unordered_map<std::string_view, NamedOpInfo>>(kNamedOps);
  auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::optional<AccentInfo> find_accent(std::string_view name) {
  // Keys are the accent commands, not the marks: looking up "vec" gives 0x20D7, while the mark
  // itself as a name finds nothing.
  static const auto table = build<std::unordered_map<std::string_view, AccentInfo>>(kAccents);
  auto it = table.find(name);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

namespace {

// Letters the math alphabets leave out because older blocks of Unicode already had them.
char32_t hole(char32_t base, char32_t cp) {
  // The base identifies the alphabet, as it is the code point of its capital A. The four bases
  // listed are the ones with gaps among the Latin letters. Bold (0x1D400), for example, is
  // complete, so it falls to the default and then to the 0 at the end.
  switch (base) {
    // Italic has a single gap. Plain arithmetic would put h at 0x1D434 + 26 + 7 = 0x1D455, which
    // Unicode leaves unassigned; the character is the older 0x210E.
    case 0x1D434: if (cp == 'h') return 0x210E; break;
    // Script has gaps among both capitals and small letters. B would land on 0x1D49C + 1 = 0x1D49D
    // and e on 0x1D49C + 26 + 4 = 0x1D4BA, both unassigned. Bold script has its own base, 0x1D4D0,
    // and no gaps, so it must not be sent through this case.
    case 0x1D49C:
      switch (cp) {
        case 'B': return 0x212C; case 'E': return 0x2130; case 'F': return 0x2131;
        case 'H': return 0x210B; case 'I': return 0x2110; case 'L': return 0x2112;
        case 'M': return 0x2133; case 'R': return 0x211B; case 'e': return 0x212F;
        case 'g': return 0x210A; case 'o': return 0x2134; default: break;
      }
      break;
    // For Fraktur just five capitals are missing. C, for instance, would come out as 0x1D504 + 2 =
    // 0x1D506, which is unassigned.
    case 0x1D504:
      switch (cp) {
        case 'C': return 0x212D; case 'H': return 0x210C; case 'I': return 0x2111;
        case 'R': return 0x211C; case 'Z': return 0x2128; default: break;
      }
      break;
    // The double-struck replacements agree with the direct commands in kSymbols: N gives 0x2115,
    // the character of "natnums", and R gives 0x211D, the character of "reals". Either way of
    // writing the letter ends at the same glyph.
    case 0x1D538:
      switch (cp) {
        case 'C': return 0x2102; case 'H': return 0x210D; case 'N': return 0x2115;
        case 'P': return 0x2119; case 'Q': return 0x211A; case 'R': return 0x211D;
        case 'Z': return 0x2124; default: break;
      }
      break;
    default: break;
  }
  // Zero means "no gap" and is free for that use because none of the replacements is zero. latin
  // relies on this by testing the result as a condition.
  return 0;
}

// Requires cp to be an ASCII letter, which map_variant checks beforehand. Whatever is not a
// capital is treated as a small letter, so another character would yield a meaningless code point.
char32_t latin(char32_t base, char32_t cp) {
  // The gaps must be tried before the arithmetic, which would otherwise return an unassigned code
  // point for them.
  if (char32_t h = hole(base, cp)) return h;
  if (cp >= 'A' && cp <= 'Z') return base + (cp - 'A');
  // Each alphabet is laid out as 26 capitals followed by 26 small letters. Bold b is 0x1D400 + 26
  // + 1 = 0x1D41B.
  return base + 26 + (cp - 'a');
}

// Greek in the bold, italic and bold italic blocks: capitals from Alpha, small from alpha.
char32_t greek(char32_t capital_base, char32_t cp) {
  // Keeps the spacing of the ordinary Greek block, including the unassigned slot 0x3A2 between Rho
  // and Sigma. Bold Omega is 0x1D6A8 + (0x3A9 - 0x391) = 0x1D6A8 + 24 = 0x1D6C0.
  if (cp >= 0x391 && cp <= 0x3A9) return capital_base + (cp - 0x391);
  // Small letters start 26 after the capital base, because 25 slots hold the capitals' range and
  // one more holds nabla. Bold alpha is 0x1D6A8 + 26 = 0x1D6C2. Final sigma, 0x3C2, lies inside
  // this range and needs no case of its own.
  if (cp >= 0x3B1 && cp <= 0x3C9) return capital_base + 26 + (cp - 0x3B1);
  switch (cp) {
    case 0x2207: return capital_base + 25;
    case 0x2202: return capital_base + 51;
    // The variant letter forms are scattered in the ordinary Greek block but consecutive in the
    // math blocks, so each needs its own offset, in Unicode's order. The symbol table sends
    // "epsilon" to 0x3F5 and "varepsilon" to 0x3B5; in bold the first becomes 0x1D6A8 + 52 =
    // 0x1D6DC and the second 0x1D6A8 + 26 + 4 = 0x1D6C6.
    case 0x3F5: return capital_base + 52;
    case 0x3D1: return capital_base + 53;
    case 0x3F0: return capital_base + 54;
    case 0x3D5: return capital_base + 55;
    case 0x3F1: return capital_base + 56;
    case 0x3D6: return capital_base + 57;
    default: return cp;
  }
}

bool is_greek(char32_t cp) {
  // Decides which characters map_variant passes to greek, so the two must be kept in step: a
  // character added here without an offset in greek would come back unstyled. Other Greek
  // characters, such as digamma (0x3DD), are not accepted and keep their form in each variant.
  return (cp >= 0x391 && cp <= 0x3A9) || (cp >= 0x3B1 && cp <= 0x3C9) || cp == 0x3F5 ||
         cp == 0x3D1 || cp == 0x3F0 || cp == 0x3D5 || cp == 0x3F1 || cp == 0x3D6;
}

}  // namespace

// Sorts the character into Greek, digit or ASCII letter, and each group has its own switch because
// Unicode offers different styles for each. A character outside the three groups, or a style its
// group lacks, comes back unchanged, so a caller can pass any character.
char32_t map_variant(char32_t cp, Variant v) {
  const bool letter = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
  const bool digit = cp >= '0' && cp <= '9';
  if (is_greek(cp)) {
    // Only meaningful once is_greek has accepted cp: the capitals it lets through end at 0x3A9,
    // and all else it accepts is 0x3B1 or above. The variant forms such as 0x3F5 therefore count
    // as small.
    const bool small = cp >= 0x3B1 || cp == 0x3F5 || cp == 0x3D1 || cp == 0x3F0 || cp == 0x3D5 ||
                       cp == 0x3F1 || cp == 0x3D6;
    switch (v) {
      // The default style follows the TeX convention that small Greek is italic and capital Greek
      // upright. Alpha (0x3B1) becomes 0x1D6E2 + 26 = 0x1D6FC, while Gamma (0x393) is returned as
      // it is. Variant::Italic slants both.
      case Variant::Normal: return small ? greek(0x1D6E2, cp) : cp;
      case Variant::Italic: return greek(0x1D6E2, cp);
      case Variant::Bold: return greek(0x1D6A8, cp);
      case Variant::BoldItalic: return greek(0x1D71C, cp);
      case Variant::SansBold: return greek(0x1D756, cp);
      // Unicode has no script, Fraktur, double-struck or monospace Greek alphabet, so these styles
      // leave the letter plain, and so does Upright.
      default: return cp;
    }
  }
  if (digit) {
    switch (v) {
      // Unicode has no italic digits, so bold italic shares the bold ones, just as sans italic
      // shares the sans-serif ones below. The digit sets follow each other in tens: bold 7 is
      // 0x1D7CE + 7 = 0x1D7D5, and double-struck 0 is 0x1D7CE + 10 = 0x1D7D8.
      case Variant::Bold: case Variant::BoldItalic: return 0x1D7CE + (cp - '0');
      case Variant::DoubleStruck: return 0x1D7D8 + (cp - '0');
      case Variant::SansSerif: case Variant::SansItalic: return 0x1D7E2 + (cp - '0');
      case Variant::SansBold: return 0x1D7EC + (cp - '0');
      case Variant::Monospace: return 0x1D7F6 + (cp - '0');
      // Includes Normal and Italic, so in default math style digits stay upright while the letters
      // next to them turn italic.
      default: return cp;
    }
  }
  // From here on cp is an ASCII letter, which is what latin requires. Removing this test would
  // send operators and accented letters through its arithmetic.
  if (!letter) return cp;
  switch (v) {
    // Unlike Greek, Latin letters make no difference between Normal and Italic, and capitals slant
    // too. x becomes 0x1D434 + 26 + 23 = 0x1D465. Plain upright letters need Variant::Upright.
    case Variant::Normal: case Variant::Italic: return latin(0x1D434, cp);
    case Variant::Upright: return cp;
    case Variant::Bold: return latin(0x1D400, cp);
    case Variant::BoldItalic: return latin(0x1D468, cp);
    // Formal has no alphabet of its own here and gives the same characters as Script.
    case Variant::Script: case Variant::Formal: return latin(0x1D49C, cp);
    case Variant::BoldScript: return latin(0x1D4D0, cp);
    case Variant::Fraktur: return latin(0x1D504, cp);
    case Variant::BoldFraktur: return latin(0x1D56C, cp);
    case Variant::DoubleStruck: return latin(0x1D538, cp);
    case Variant::SansSerif: return latin(0x1D5A0, cp);
    case Variant::SansBold: return latin(0x1D5D4, cp);
    case Variant::SansItalic: return latin(0x1D608, cp);
    case Variant::Monospace: return latin(0x1D670, cp);
  }
  // Reached only for a value the switch does not list. There is no default label, so a compiler
  // that checks enum switches can point out a newly added Variant.
  return cp;
}

// Classifies a character typed directly rather than through a command. The result can differ from
// that of a command for the same character: a typed colon is Rel here, whereas "colon" in kSymbols
// is Punct.
AtomClass char_class(char32_t cp) {
  switch (cp) {
    // The minus sign 0x2212 has no row in kSymbols, so without this case it would fall through to
    // Ord and lose its class as a binary operator.
    case '+': case '-': case '*': case 0x2212: case 0x2217: return AtomClass::Bin;
    case '=': case '<': case '>': case ':': return AtomClass::Rel;
    case '(': case '[': return AtomClass::Open;
    // The exclamation and question marks are classed with the closing brackets, as in TeX, because
    // they follow what they belong to.
    case ')': case ']': case '!': case '?': return AtomClass::Close;
    case ',': case ';': return AtomClass::Punct;
    default: break;
  }
  // Must come before the search by character. The table also has ASCII rows that serve commands,
  // such as "ldotp" (0x2E, Punct) and "lbrace" (0x7B, Open); returning here keeps a typed full
  // stop or brace Ord.
  if (cp < 0x80) return AtomClass::Ord;
  // A symbol typed as itself binds as its command does: ⩴ as \Coloneqq, ⊕ as \oplus.
  static const auto by_char = [] {
    std::unordered_map<char32_t, AtomClass> m;
    // Row order in kSymbols thus decides the class of a shared character: 0x2020 is listed first
    // as "dag" (Ord) and later as "dagger" (Bin), so the typed character is Ord. Moving rows or
    // adding an alias higher up can change how typed text is spaced.
    for (const SymbolInfo& sym : kSymbolInfos) m.emplace(sym.cp, sym.cls);  // the first name of a character wins
    // Runs after the table, so emplace leaves characters already entered alone. Of this list
    // 0x2A75 and 0x2A76 have no row in kSymbols, and they get their class as relations from here.
    for (char32_t rel : {U'\u2A74', U'\u2A75', U'\u2A76', U'\u2AC5', U'\u2AC6', U'\u2ACB', U'\u2ACC'}) m.emplace(rel, AtomClass::Rel);
    return m;
  }();
  auto it = by_char.find(cp);
  // Characters with no entry count as ordinary, among them accented letters and most results of
  // map_variant, such as italic x at 0x1D465.
  return it == by_char.end() ? AtomClass::Ord : it->second;
}

}  // namespace orv_texmath
