// The built-in antivirus products: row 0 the suite's own, then outside products in the order the walks try
// them, then the end marker. GUIDs repeat across rows on purpose: products of one family share their
// Security Center entry.
#include "common/tessolink/hostcheck/security_products.h"

// clang-format off
const SecurityProductRecord AntivirusProductTable[tessolink::hostcheck::kAntivirusRows] = {
// vendor, in Security Center, uninstall key, Security Center GUID, registry key, process, device
    {"KVC", 1, "{C2FAE67B-9C91-4C88-91C6-37E4D5F50FE9}", "{C86EC76D-5A4C-40E7-BD94-59358E544D81}", "SOFTWARE\\TALMORA\\KESVACLIENT\\KA_AV", "KMON.EXE", "KMON"},  // 0
    {"SYM", 1, "{77FFBA7E-0973-4F39-BBDB-AC2F537578D2}", "{E10A9785-9598-4754-B552-92431C1C35F8}", "SOFTWARE\\Symantec\\Norton AntiVirus", "symlcsvc.exe", "Symantec Core LC"},  // 1
    {"SYM", 1, "{EFB5B3B5-A280-4E25-BE1C-634EEFE32C1B}", "{A5F1BC7C-EA33-4247-961C-0217208396C4}", "SOFTWARE\\Symantec", "symlcsvc.exe", "Symantec Core LC"},  // 2
    {"SYM", 1, "{A89103F9-413D-4A5D-B1CF-2D92A00323FB}", "{FB06448E-52B8-493A-90F3-E43226D3305C}", "SOFTWARE\\Symantec", "Rtvscan.exe", "Symantec AntiVirus"},  // 3
    {"KSS", 1, "{C774410D-3EF9-4DE7-AC01-332613163ECF}", "{2C4D4BC6-0793-4956-A9F9-E252435469C0}", "SOFTWARE\\KasperskyLab\\protected\\AVP7", "avp.exe", "AVP"},  // 4
    {"MCF", 1, "MSC", "{84B5EE75-6421-4CDE-A33A-DD43BA9FAD83}", "SOFTWARE\\McAfee\\VirusScan", "mcsysmon.exe", "McSysmon"},  // 5
    {"PND", 1, "{98032D6F-3EE6-4646-B68C-40BF012AC89B}", "{EEE2D94A-D4C1-421A-AB2C-2CE8FE51747A}", "SOFTWARE\\Panda Software", "PAVSRV51.EXE", "PAVSRV"},  // 6
    {"PND", 1, "{57675F06-EF3D-467C-B6DB-5EC6C200A3F3}", "{208F4477-D1F0-411A-8D21-0367EC0D3D43}", "SOFTWARE\\Panda Software", "PavSrv51.EXE", "PavSrv"},  // 7
    {"PCC", 1, "{718D791F-F4E8-4aa7-98A6-15FDED17BDD0}", "{7D2296BC-32CC-4519-917E-52E652474AF5}", "SOFTWARE\\TrendMicro\\PC-cillin", "TMBMSRV.exe", "TMBMServer"},  // 8
    {"ZON", 1, "ZoneAlarm Anti-virus", "{5D467B10-818C-4CAB-9FF7-6893B5B8F3CF}", "SOFTWARE\\Zone Labs\\ZoneAlarm", "vsmon.exe", "vsmon"},  // 9
    {"FSE", 1, "F-Secure Anti-Virus", "{E7512ED5-4245-4B4D-AF3A-382D3F313F15}", "SOFTWARE\\F-Secure", "fsdfwd.exe", "FSDFWD"},  // 10
    {"NTN", 1, "{C6F5B6CF-609C-428E-876F-CA83176C021B}", "{E10A9785-9598-4754-B552-92431C1C35F8}", "SOFTWARE\\NORTON", "navapsvc.exe", "navapsvc"},  // 11
    {"SYM", 1, "{5A633ED0-E5D7-4D65-AB8D-53ED43510284}", "{FB06448E-52B8-493A-90F3-E43226D3305C}", "SOFTWARE\\Symantec", "Rtvscan.exe", "Symantec AntiVirus"},  // 12
    {"MCF", 1, "VirusScan Online", "{84B5EE75-6421-4CDE-A33A-DD43BA9FAD83}", "SOFTWARE\\McAfee.com", "MCVSSHLD.EXE", "NaiFsRec"},  // 13
    {"MCF", 1, "{35C03C04-3F1F-42C2-A989-A757EE691F65}", "{918A2B0B-2C60-4016-A4AB-E868DEABF7F0}", "SOFTWARE\\McAfee", "shstat.exe", "McAfeeFramework"},  // 14
    {"PCC", 1, "{EA8C73AA-3D75-44C9-87A2-8E945FC5FEE6}", "{7D2296BC-32CC-4519-917E-52E652474AF5}", "SOFTWARE\\TrendMicro\\PC-cillin", "pccguide.exe", "tmproxy"},  // 15
    {"SOP", 1, "{09C6BF52-6DBA-4A97-9939-B6C24E4738BF}", "{3F13C776-3CBE-4DE9-8BF6-09E5183CA2BD}", "SOFTWARE\\Sophos", "SNDSrvc.exe", "SNDSrvc"},  // 16
    {"PND", 1, "{EEBA9416-3207-47E0-9022-116440599DBC}", "{4570FB70-5C9E-47E9-B16C-A3A6A06C4BF0}", "SOFTWARE\\Panda Software\\Panda Antivirus Platinum", "pavsrv51.exe", "PAVSRV"},  // 17
    {"FSE", 1, "F-Secure Anti-Virus", "{E7512ED5-4245-4B4D-AF3A-382D3F313F15}", "SOFTWARE\\F-Secure", "", ""},  // 18
    {"SER", 1, "SRVirusResolution", "{CB0AB659-3E5B-4860-BE07-86C971DDF988}", "SOFTWARE\\Secure Resolutions", "", ""},  // 19
    {"CAT", 1, "Quick Heal Total Security", "{05C1329D-F0E0-4B19-9D15-54F9BC3ADE87}", "SOFTWARE\\Cat Computer Services", "ONLINENT.EXE", ""},  // 20
    {"AHN", 1, "{1E62742C-EE6A-4E36-AC5F-607CC235058A}", "{449CAAA2-47D0-49AD-801F-3CB4B29CAB73}", "SOFTWARE\\Ahnlab\\V3Pro", "", ""},  // 21
    {"KSS", 1, "{D0DCD54F-C829-41A5-AF32-71E632BB0E2C}", "{2C4D4BC6-0793-4956-A9F9-E252435469C0}", "SOFTWARE\\KasperskyLab\\AVP6", "avp.exe", "AVP"},  // 22
    {"KSS", 1, "{4B9BB601-13E9-4042-A3BC-E7955BF4A98F}", "{2C4D4BC6-0793-4956-A9F9-E252435469C0}", "SOFTWARE\\KasperskyLab\\protected\\AVP7", "avp.exe", "AVP"},  // 23
    {"ZON", 1, "ZoneAlarm Security Suite", "{5D467B10-818C-4CAB-9FF7-6893B5B8F3CF}", "SOFTWARE\\Zone Labs\\ZoneAlarm", "vsmon.exe", "vsmon"},  // 24
    {"CAC", 1, "eTrust Suite Personal\\av", "{17CFD1EA-56CF-40B5-A06B-BD3A27397C93}", "SOFTWARE\\ComputerAssociates\\Anti-Virus", "vetmsg.exe", "VETMSGNT"},  // 25
    {"CAC", 1, "cciss_av", "{17CFD1EA-56CF-40B5-A06B-BD3A27397C93}", "SOFTWARE\\ComputerAssociates\\Anti-Virus", "vetmsg.exe", "VETMSGNT"},  // 26
    {"AVG", 1, "AVG8Uninstall", "{17DDD097-36FF-435F-9E1B-52D74245D6BF}", "SOFTWARE\\AVG\\Avg8", "avgwdsvc.exe", "avg8wd"},  // 27
    {"TMO", 0, "OfficeScanNT", "", "SOFTWARE\\TrendMicro\\PC-cillinNTCorp", "ntrtscan.exe", "ntrtscan"},  // 28
    {},  // end marker
};
// clang-format on
