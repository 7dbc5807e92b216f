#include "AudienceDetector.h"

#include "WordTokenizer.h"

namespace {

QSet<QString> setOf(std::initializer_list<const char *> words)
{
    QSet<QString> set;
    for (const char *word : words)
        set.insert(QString::fromUtf8(word));
    return set;
}

QStringList listOf(std::initializer_list<const char *> phrases)
{
    QStringList list;
    for (const char *phrase : phrases)
        list.append(QString::fromUtf8(phrase));
    return list;
}

int phraseScore(const QString &lower, const QStringList &phrases)
{
    int score = 0;
    for (const QString &phrase : phrases) {
        if (lower.contains(phrase))
            score += 2;
    }
    return score;
}

} // namespace

const QSet<QString> &AudienceDetector::engineerKeywords()
{
    static const QSet<QString> words = setOf({
        "cve", "exploit", "payload", "api", "endpoint", "kubernetes", "k8s", "container", "docker", "terraform",
        "siem", "waf", "ids", "ips", "firewall", "cicd", "pipeline", "jenkins", "github", "gitlab", "sql",
        "injection", "xss", "csrf", "ssrf", "rce", "buffer", "overflow", "shellcode", "nmap", "burp", "metasploit",
        "wireshark", "pcap", "regex", "json", "yaml", "helm", "pod", "namespace", "ingress", "egress", "iptables",
        "openssl", "tls", "certificate", "jwt", "oauth", "saml", "ldap", "kerberos", "hash", "encryption", "aes",
        "rsa", "dependency", "npm", "pip", "sast", "dast", "iast", "sbom",
    });
    return words;
}

const QSet<QString> &AudienceDetector::architectKeywords()
{
    static const QSet<QString> words = setOf({
        "nist", "iso", "soc", "soc2", "cobit", "itil", "togaf", "architecture", "segmentation", "microsegmentation",
        "dmz", "vpc", "subnet", "federation", "pam", "pim", "iam", "rbac", "abac", "logging", "monitoring", "alerting",
    });
    return words;
}

const QSet<QString> &AudienceDetector::executiveKeywords()
{
    static const QSet<QString> words = setOf({
        "roi", "board", "budget", "compliance", "liability", "fiduciary", "materiality", "disclosure", "sec",
        "regulation", "fine", "penalty", "lawsuit", "litigation", "insurance", "premium", "underwriting", "audit",
        "governance", "oversight", "stakeholder", "executive", "strategic", "roadmap", "initiative", "program",
        "maturity", "benchmark", "kpi", "metric", "dashboard", "reporting", "acquisition", "divestiture", "ipo",
        "valuation", "reputation", "brand", "shareholder",
    });
    return words;
}

const QStringList &AudienceDetector::engineerPhrases()
{
    static const QStringList phrases =
        listOf({"reverse shell", "code review", "pull request", "vulnerability scan", "buffer overflow"});
    return phrases;
}

const QStringList &AudienceDetector::architectPhrases()
{
    static const QStringList phrases = listOf({
        "zero trust", "threat model", "attack surface", "trust boundary", "defense in depth",
        "reference architecture", "control framework", "compensating control", "security control",
        "implementation group", "data flow", "network diagram", "identity provider", "conditional access",
        "privileged access", "encryption at rest", "encryption in transit", "key management",
        "detection engineering", "mitre att&ck", "kill chain", "diamond model", "design pattern",
    });
    return phrases;
}

const QStringList &AudienceDetector::executivePhrases()
{
    static const QStringList phrases = listOf({
        "risk appetite", "risk tolerance", "due diligence", "due care", "cyber insurance", "third party",
        "supply chain", "private equity", "customer trust", "annual report", "proxy statement", "bonus structure",
        "10-k", "8-k", "m&a",
    });
    return phrases;
}

AudienceDetector::Detection AudienceDetector::detect(const QString &transcript)
{
    const QString lower = transcript.toLower();
    const QStringList wordList = WordTokenizer::words(transcript, 2);
    const QSet<QString> words(wordList.cbegin(), wordList.cend());

    int engineer = 0;
    int architect = 0;
    int executive = 0;
    for (const QString &word : words) {
        engineer += engineerKeywords().contains(word) ? 1 : 0;
        architect += architectKeywords().contains(word) ? 1 : 0;
        executive += executiveKeywords().contains(word) ? 1 : 0;
    }
    engineer += phraseScore(lower, engineerPhrases());
    architect += phraseScore(lower, architectPhrases());
    executive += phraseScore(lower, executivePhrases());

    Detection detection;
    if (executive > engineer && executive > architect) {
        detection.depth = DepthLevel::executive;
        detection.reason = QStringLiteral("Business and governance language detected");
    } else if (architect > engineer) {
        detection.depth = DepthLevel::architect;
        detection.reason = QStringLiteral("Framework and architecture discussion detected");
    } else {
        detection.depth = DepthLevel::engineer;
        detection.reason = QStringLiteral("Technical jargon detected (CVEs, tools, code references)");
    }
    const int highest = std::max({engineer, architect, executive});
    const int sum = engineer + architect + executive;
    detection.confidence = double(highest) / double(sum <= 1 ? 1 : sum);
    return detection;
}
