// The built-in firewall products: row 0 the suite's own, then outside products in the order the walks try
// them, then the end marker. GUIDs repeat across rows on purpose: products of one family share their
// Security Center entry.
#include "common/tessolink/hostcheck/security_products.h"

// clang-format off
const SecurityProductRecord FirewallProductTable[tessolink::hostcheck::kFirewallRows] = {
// vendor, in Security Center, uninstall key, Security Center GUID, registry key, process, device
    {"KVC", 1, "{C2FAE67B-9C91-4C88-91C6-37E4D5F50FE9}", "{528CB157-D384-4593-AAAA-E42DFF111CED}", "SOFTWARE\\TALMORA\\KESVACLIENT\\KA_FW", "KESVAFW.EXE", "KESVAPFW"},  // 0
    {"SYM", 1, "{A89103F9-413D-4A5D-B1CF-2D92A00323FB}", "{BE898FE3-CD0B-4014-85A9-03DB9923DDB6}", "SOFTWARE\\Symantec", "Rtvscan.exe", "Symantec AntiVirus"},  // 1
    {"SYM", 1, "{EFB5B3B5-A280-4E25-BE1C-634EEFE32C1B}", "{371C0A40-5A0C-4AD2-A6E5-69C02037FBF3}", "SOFTWARE\\Symantec", "symlcsvc.exe", "Symantec Core LC"},  // 2
    {"SYM", 1, "{C1C185CA-C531-49F5-A6FA-B838405A049D}", "{7C21A4C9-F61F-4AC4-B722-A6E19C16F220}", "SOFTWARE\\Symantec\\Internet Security", "symlcsvc.exe", "Symantec Core LC"},  // 3
    {"KSS", 1, "{C774410D-3EF9-4DE7-AC01-332613163ECF}", "{2C4D4BC6-0793-4956-A9F9-E252435469C0}", "SOFTWARE\\KasperskyLab\\protected\\AVP7", "avp.exe", "AVP"},  // 4
    {"MCF", 1, "MSC", "{94894B63-8C7F-4050-BDA4-813CA00DA3E8}", "SOFTWARE\\McAfee\\Personal Firewall", "MpfSrv.EXE", "MpfService"},  // 5
    {"PND", 1, "{98032D6F-3EE6-4646-B68C-40BF012AC89B}", "{7B090DC0-8905-4BAF-8040-FD98A41C8FB8}", "SOFTWARE\\Panda Software\\Firewall", "PsImSvc.exe", "PSIMSVC"},  // 6
    {"PND", 1, "{57675F06-EF3D-467C-B6DB-5EC6C200A3F3}", "{7B090DC0-8905-4BAF-8040-FD98A41C8FB8}", "SOFTWARE\\Panda Software\\Firewall", "PsImSvc.exe", "PsImSvc"},  // 7
    {"PCC", 1, "{A621B45A-D138-4A95-BE10-7CABA05EF94E}", "{3E790E9E-6A5D-4303-A7F9-185EC20F3EB6}", "SOFTWARE\\TrendMicro\\NSC", "TmPfw.exe", "TmPfw"},  // 8
    {"ZON", 1, "ZoneAlarm Anti-virus", "{829BDA32-94B3-44F4-8446-F8FCFF809F8B}", "SOFTWARE\\Zone Labs\\ZoneAlarm", "vsmon.exe", "vsmon"},  // 9
    {"FSE", 1, "F-Secure Internet Shield", "{D4747503-0346-49EB-9262-997542F79BF4}", "SOFTWARE\\F-Secure", "fsdfwd.exe", "FSDFWD"},  // 10
    {"NTN", 1, "{C6F5B6CF-609C-428E-876F-CA83176C021B}", "{7C21A4C9-F61F-4AC4-B722-A6E19C16F220}", "SOFTWARE\\NORTON", "SNDSrvc.exe", "SNDSrvc"},  // 11
    {"MCF", 1, "McAfee Personal Firewall Plus", "{94894B63-8C7F-4050-BDA4-813CA00DA3E8}", "SOFTWARE\\McAfee.com", "mpfservice.EXE", "MPFIREWL"},  // 12
    {"PCC", 1, "{EA8C73AA-3D75-44C9-87A2-8E945FC5FEE6}", "{3E790E9E-6A5D-4303-A7F9-185EC20F3EB6}", "SOFTWARE\\TrendMicro\\PC-cillin", "TmPfw.exe", "tmproxy"},  // 13
    {"PND", 1, "{EEBA9416-3207-47E0-9022-116440599DBC}", "{4570FB70-5C9E-47E9-B16C-A3A6A06C4BF0}", "SOFTWARE\\Panda Software\\Firewall", "PNMSRV.EXE", "PNMSRV"},  // 14
    {"FSE", 1, "F-Secure Internet Shield", "{D4747503-0346-49EB-9262-997542F79BF4}", "SOFTWARE\\F-Secure", "fsdfwd.exe", "FSDFWD"},  // 15
    {"CAT", 0, "Quick Heal Personal Firewall", "", "SOFTWARE\\Cat Computer Services", "QHPF.exe", ""},  // 16
    {"AHN", 1, "{1E62742C-EE6A-4E36-AC5F-607CC235058A}", "{6589DDAE-4725-449E-9CE4-9EF697499AAB}", "SOFTWARE\\Ahnlab\\APFW", "", ""},  // 17
    {"KSS", 1, "{D0DCD54F-C829-41A5-AF32-71E632BB0E2C}", "{2C4D4BC6-0793-4956-A9F9-E252435469C0}", "SOFTWARE\\KasperskyLab\\AVP6", "avp.exe", "AVP"},  // 18
    {"ZON", 1, "ZoneAlarm Security Suite", "{829BDA32-94B3-44F4-8446-F8FCFF809F8B}", "SOFTWARE\\Zone Labs\\ZoneAlarm", "vsmon.exe", "vsmon"},  // 19
    {"CAC", 1, "eTrust Suite Personal\\pfw", "{14CB4B80-8E52-45EA-905E-67C1267B4160}", "SOFTWARE\\ComputerAssociates\\eTrust Suite Personal\\pfw", "UmxFwHlp.exe", "UmxFwHlp"},  // 20
    {"CAC", 1, "{C3E7091E-E650-4951-B8A4-1FE6252D52C3}", "{14CB4B80-8E52-45EA-905E-67C1267B4160}", "SOFTWARE\\ComputerAssociates\\eTrust Suite Personal\\pfw", "UmxFwHlp.exe", "UmxFwHlp"},  // 21
    {"AVG", 1, "AVG8Uninstall", "{8decf618-9569-4340-b34a-d78d28969b66}", "SOFTWARE\\AVG\\Avg8", "avgfws8.exe", "avgfws8"},  // 22
    {"TMO", 1, "OfficeScanNT", "{3E790E9E-6A5D-4303-A7F9-185EC20F3EB6}", "SOFTWARE\\TrendMicro\\NSC\\PFW", "TmPfw.exe", "TmPfw"},  // 23
    {"TMO", 0, "OfficeScanNT", "", "SOFTWARE\\TrendMicro\\CFW", "OfcPfwSvc.exe", "OfcPfwSvc"},  // 24
    {},  // end marker
};
// clang-format on
