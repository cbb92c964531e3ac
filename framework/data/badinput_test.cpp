// Every data-model function called with values of the wrong type, on a populated model: none may
// crash or corrupt the registries; the only error allowed is the argument error.
#include <gtest/gtest.h>

#include "framework/core/functions.h"
#include "framework/data/data_test_support.h"

namespace zb {
namespace {

using testing::run;

// Functions are tried by name, so one that is added to the data model is covered only after its
// name is entered here. The list is kept in alphabetical order, which makes a gap easy to spot.
// Queries, cursor moves and calls that change the model are mixed on purpose: all of them face the
// same argument lists.
const char* const kFunctions[] = {"ZB_AACOUNT",
                                  "ZB_AC",
                                  "ZB_ACOPYTA",
                                  "ZB_ADDMARK",
                                  "ZB_ADDNR",
                                  "ZB_AEC",
                                  "ZB_AETL",
                                  "ZB_AMOVETA",
                                  "ZB_ANAME",
                                  "ZB_AR",
                                  "ZB_BC",
                                  "ZB_CC",
                                  "ZB_CEL",
                                  "ZB_CHC",
                                  "ZB_CLOSEDOMAIN",
                                  "ZB_CNELE",
                                  "ZB_CONC",
                                  "ZB_COPYTA",
                                  "ZB_CVDF",
                                  "ZB_CVESSEL",
                                  "ZB_DAAE",
                                  "ZB_DAE",
                                  "ZB_DEFL",
                                  "ZB_DELTR",
                                  "ZB_EC",
                                  "ZB_EID",
                                  "ZB_ENAME",
                                  "ZB_ENUM",
                                  "ZB_EVALUE",
                                  "ZB_FRONT",
                                  "ZB_GAAN",
                                  "ZB_GAANUM",
                                  "ZB_GASN",
                                  "ZB_GASSN",
                                  "ZB_GAVDFNAME",
                                  "ZB_GOTOFR",
                                  "ZB_GOTOLR",
                                  "ZB_GOTONR",
                                  "ZB_GOTOPR",
                                  "ZB_GRAC",
                                  "ZB_GRAN",
                                  "ZB_GRC",
                                  "ZB_GRN",
                                  "ZB_GRSC",
                                  "ZB_GRSN",
                                  "ZB_GRSSC",
                                  "ZB_GRSSN",
                                  "ZB_GRVC",
                                  "ZB_GRVN",
                                  "ZB_GTFAA",
                                  "ZB_GTFE",
                                  "ZB_GTLAA",
                                  "ZB_GTLE",
                                  "ZB_GTNAA",
                                  "ZB_GTNE",
                                  "ZB_GTPAA",
                                  "ZB_GTPE",
                                  "ZB_LOADSUBSHELL",
                                  "ZB_LR",
                                  "ZB_MOVETA",
                                  "ZB_NEWATOM",
                                  "ZB_NEWREACTION",
                                  "ZB_NEWRITEM",
                                  "ZB_NEWSHELL",
                                  "ZB_NEWSUBSHELL",
                                  "ZB_NEWVAR",
                                  "ZB_NEWVESSEL",
                                  "ZB_NVDF",
                                  "ZB_OEL",
                                  "ZB_OVDF",
                                  "ZB_OVESSEL",
                                  "ZB_POP",
                                  "ZB_PUSH",
                                  "ZB_RC",
                                  "ZB_RESC",
                                  "ZB_RGTFA",
                                  "ZB_RGTFS",
                                  "ZB_RGTFSS",
                                  "ZB_RGTFV",
                                  "ZB_RGTLA",
                                  "ZB_RGTLS",
                                  "ZB_RGTLSS",
                                  "ZB_RGTLV",
                                  "ZB_RGTNA",
                                  "ZB_RGTNS",
                                  "ZB_RGTNSS",
                                  "ZB_RGTNV",
                                  "ZB_RGTPA",
                                  "ZB_RGTPS",
                                  "ZB_RGTPSS",
                                  "ZB_RGTPV",
                                  "ZB_SAA",
                                  "ZB_SAREA",
                                  "ZB_SC",
                                  "ZB_SEARABOUT",
                                  "ZB_SEAROTHER",
                                  "ZB_SELECT",
                                  "ZB_SETDOMAIN",
                                  "ZB_SEVALUE",
                                  "ZB_SSC",
                                  "ZB_TAR",
                                  "ZB_UNAR",
                                  "ZB_UPLOADSUBSHELL",
                                  "ZB_UR",
                                  "ZB_VC",
                                  "ZB_VETOSC"};

// A model with a subshell of variables, a vessel, a reaction and an open virtual data file.
void populated() {
  // The order of the calls matters. The reaction comes before its item, and each atom, shell and
  // subshell before what belongs to it. Subshell SS holds the field definition F_C_1 and a data
  // block; subshell R is created last and stays empty, to take the records of the virtual file F.
  // Because R is then the latest subshell, the three ZB_SELECT calls name SS explicitly before
  // ZB_LOADSUBSHELL runs. ZB_NVDF defines the file before ZB_OVDF opens it, and only then does
  // ZB_ADDNR add a record.
  testing::data_section();
  for (const char* call :
       {"ZB_NEWVESSEL('V')", "ZB_NEWREACTION('R')", "ZB_NEWRITEM('A', 2)", "ZB_NEWATOM('A')",
        "ZB_NEWSHELL('S')", "ZB_NEWSUBSHELL('SS')", "ZB_NEWVAR('F_C_1', 1, 1)",
        "ZB_NEWVAR('DATA_BLOCK', 2, {1})", "ZB_NEWSUBSHELL('R')", "ZB_SELECT(1, 'A')",
        "ZB_SELECT(2, 'S')", "ZB_SELECT(3, 'SS')", "ZB_NVDF('F', 'A', 'S', 'SS', 'A', 'S', 'R')",
        "ZB_OVDF('F')", "ZB_ADDNR()", "ZB_LOADSUBSHELL()", "ZB_OVESSEL('V')", "ZB_AR('R')"})
    run(call);
}

// Tries every listed function with every argument list. A call may return normally or raise the
// argument error; no particular result is demanded, because many functions accept or ignore some
// of these values.
TEST(BadInput, WrongArgumentTypesNeverCrash) {
  // Together the lists cover a call without arguments, one value of an unexpected type (number,
  // NIL, empty array, code block), a mixture of types, and numbers that are negative, very large
  // or fractional. The mixed list and the list of arrays have seven entries, enough to fill each
  // parameter of ZB_NVDF, which the model setup calls with seven.
  const char* const arg_lists[] = {"",
                                   "5",
                                   "NIL",
                                   "{}",
                                   "{|| 1}",
                                   ".T., 1.5, {2}, NIL, 0, -1, 'x'",
                                   "{1}, {1}, {1}, {1}, {1}, {1}, {1}",
                                   "-3, 99999999, 0.5"};
  for (const char* fn : kFunctions) {
    for (const char* args : arg_lists) {
      // Rebuilt for every single call, since many of the functions change the model, move a cursor
      // or close something. A failure can then be put down to the one call named in its message,
      // whatever ran before it.
      populated();
      // Gives script text such as "ZB_AC(5)", so the arguments pass through the same evaluation as
      // those of a real script.
      std::string call = std::string(fn) + "(" + args + ")";
      try {
        // Only a raised script error is caught. Any other exception leaves the loop and fails the
        // test, and after a caught one the checks below still run.
        run(call);
      } catch (const testing::RaisedError& e) {
        // The general code of the error record is compared, not the message text, which is only
        // printed to help on failure.
        EXPECT_EQ(e.record.gencode, EG_ARG) << call << ": " << e.message;
      }
      // The registries stay registries and the walks still work.
      EXPECT_TRUE(run("VALTYPE(ZB_VARS) == 'A' .AND. VALTYPE(ZB_ATOMS) == 'A'").logical()) << call;
      // The values are not looked at. This line stands outside the try block, so an error raised
      // by any of these walks after the bad call fails the test.
      run("{ZB_GTFE(), ZB_ENAME(), ZB_EVALUE(), ZB_GOTOFR(), ZB_LR(), ZB_GTFAA(), ZB_ANAME()}");
    }
  }
}

}  // namespace
}  // namespace zb
