#!/usr/bin/env bash
# Builds the Zelquimo sample database OUTDIR/mxskin99.skn (a Firebird 3
# database file, opened embedded) and copies the skin mxskin49.skn beside it.
#
#   build-sample-db.sh OUTDIR [--products N]
#
# Without --products: a few hundred products. With it: N products of the same
# shape (about 3 presentations each), for load and speed tests. Price-list
# data (bar codes, PMC columns, prescription class, regulatory type) go to
# about 60% of the presentations and products of the sample, and to every one
# with --products.
# The password for the SYSDBA login comes from ZELQUIMO_DB_PASSWORD
# (default masterkey). The output is the same on every run. The database is
# left in the engine's read-only mode (gfix -mode read_write undoes it).
set -euo pipefail

usage() {
    echo "usage: ${0##*/} OUTDIR [--products N]" >&2
    exit 2
}

die() {
    echo "${0##*/}: $*" >&2
    exit 1
}

outdir=""
products=300
every=0 # price-list data for every presentation
while (($#)); do
    case "$1" in
    --products)
        (($# >= 2)) || usage
        products="$2"
        every=1
        shift 2
        ;;
    --products=*)
        products="${1#*=}"
        every=1
        shift
        ;;
    -h | --help) usage ;;
    -*) usage ;;
    *)
        [[ -z "$outdir" ]] || usage
        outdir="$1"
        shift
        ;;
    esac
done
[[ -n "$outdir" ]] || usage
[[ "$products" =~ ^[0-9]+$ ]] || die "--products needs a whole number"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
contract="$here/../sql/contract.sql"
skin="$here/mxskin49.skn"
[[ -r "$contract" ]] || die "missing $contract"
[[ -r "$skin" ]] || die "missing $skin"
isql="$(command -v isql-fb || true)"
[[ -n "$isql" ]] || die "isql-fb not found on PATH (install firebird3.0-utils and firebird3.0-server-core)"
gfix="$(command -v gfix || true)"
[[ -n "$gfix" ]] || die "gfix not found on PATH (install firebird3.0-utils)"

sql_quote() { printf "%s" "${1//\'/\'\'}"; }

# Base catalogues, one record a line, fields split by "|":
#   @LAB code|name|short name used in generic product names
#   @GRUPO code|name            @SUB group|code|name
#   @PAT code|description       @PVT pathology|related pathology
#   @SAL code|name|subgroups|pathologies|presentations
#   @FORMULA code|ingredients|subgroups|pathologies|presentations
#   @EMB kind|pack sizes        @SIM code|name|laboratory (0: none)|formula
#   @PRODUTO code|name|laboratory|formula|number of presentations
# A formula is what a product contains; every ingredient with presentations is
# also a one-ingredient formula of the same code. Formulas from 300 on are used
# only by the hand-made products. Subgroups are written group.subgroup.
# Presentations are "text@kind"; "#" in the text takes a pack size of that kind.
base_data() {
    cat <<'EOF'
@LAB
1|NOVAFARMA INDÚSTRIA FARMACÊUTICA LTDA|NOVAFARMA
2|LABORATÓRIO SANTA CECÍLIA S/A|SANTA CECÍLIA
3|BIOVITAL FARMACÊUTICA LTDA|BIOVITAL
4|PRATIFARMA LABORATÓRIOS LTDA|PRATIFARMA
5|QUÍMICA PAULISTA S/A|QUÍMICA PAULISTA
6|FARMOQUÍMICA DO CERRADO LTDA|CERRADO
7|LABORATÓRIO TERRA NOVA LTDA|TERRA NOVA
8|IGUAÇU FARMA LTDA|IGUAÇU
9|PAMPA LABORATÓRIOS S/A|PAMPA
10|NORDESTE FARMACÊUTICA LTDA|NORDESTE
11|VALE VERDE FARMA LTDA|VALE VERDE
12|ALTIFARMA BRASIL S/A|ALTIFARMA
13|CAPIXABA LABORATÓRIOS LTDA|CAPIXABA
14|LABORATÓRIO ITAPOÃ LTDA|ITAPOÃ
15|SOLIMÕES FARMACÊUTICA LTDA|SOLIMÕES
16|GENÉRICOS TUPÃ LTDA|TUPÃ
17|BIOMERIDIANA S/A|BIOMERIDIANA
18|ARAUCÁRIA FARMA LTDA|ARAUCÁRIA
19|LABORATÓRIO ÁGUIA DOURADA LTDA|ÁGUIA DOURADA
20|ECOFARMA DO BRASIL LTDA|ECOFARMA
21|CEARÁ QUÍMICA LTDA|CEARÁ
22|INDÚSTRIA FARMACÊUTICA MANTIQUEIRA LTDA|MANTIQUEIRA
23|LABORATÓRIO SERRA AZUL S/A|SERRA AZUL
24|PHARMAVIDA LTDA|PHARMAVIDA
25|OCEÂNICA FARMACÊUTICA LTDA|OCEÂNICA
26|LABORATÓRIO PAULISTANO DE MEDICAMENTOS LTDA|PAULISTANO
27|GAÚCHA QUÍMICA E FARMACÊUTICA S/A|GAÚCHA
28|TROPICAL FARMA LTDA|TROPICAL
29|LABORATÓRIO IPÊ ROXO LTDA|IPÊ ROXO
30|SANTISTA FARMACÊUTICA LTDA|SANTISTA
31|ZÊNITE LABORATÓRIOS S/A|ZÊNITE
32|QUIMIOTERÁPICA MINEIRA LTDA|MINEIRA
33|Laboratório Botica Fluminense Ltda|BOTICA FLUMINENSE
34|XAVANTE FARMA LTDA|XAVANTE
35|WEBERFARMA INDÚSTRIA QUÍMICA LTDA|WEBERFARMA
36|JEQUITIBÁ FARMACÊUTICA LTDA|JEQUITIBÁ
37|KRONOS PHARMA DO BRASIL LTDA|KRONOS
38|YARA FARMOQUÍMICA LTDA|YARA
39|HORIZONTE FARMACÊUTICA S/A|HORIZONTE
40|ÓRION LABORATÓRIOS LTDA|ÓRION
@GRUPO
1|ANALGÉSICOS E ANTIPIRÉTICOS
2|ANTI-INFLAMATÓRIOS
3|ANTIBACTERIANOS
4|ANTI-HIPERTENSIVOS
5|ANTIDIABÉTICOS
6|APARELHO DIGESTIVO
7|SISTEMA NERVOSO CENTRAL
8|APARELHO RESPIRATÓRIO
9|HIPOLIPEMIANTES
10|ANTIMICÓTICOS E ANTIPARASITÁRIOS
11|DERMATOLÓGICOS
12|VITAMINAS E SAIS MINERAIS
13|RELAXANTES MUSCULARES
14|FITOTERÁPICOS
15|HORMÔNIOS
16|Anticoagulantes e Antiagregantes
@SUB
1|1|ANALGÉSICOS NÃO OPIOIDES
1|2|ANALGÉSICOS OPIOIDES
1|3|ANTIPIRÉTICOS
1|4|ASSOCIAÇÕES ANALGÉSICAS
2|1|ANTI-INFLAMATÓRIOS NÃO ESTEROIDES
2|2|CORTICOSTEROIDES SISTÊMICOS
2|3|INIBIDORES SELETIVOS DA COX-2
3|1|PENICILINAS
3|2|CEFALOSPORINAS
3|3|MACROLÍDEOS
3|4|QUINOLONAS
3|5|SULFONAMIDAS E ASSOCIAÇÕES
3|6|TETRACICLINAS
4|1|INIBIDORES DA ECA
4|2|ANTAGONISTAS DA ANGIOTENSINA II
4|3|BETABLOQUEADORES
4|4|BLOQUEADORES DOS CANAIS DE CÁLCIO
4|5|DIURÉTICOS
5|1|BIGUANIDAS
5|2|SULFONILUREIAS
5|3|INSULINAS
5|4|INIBIDORES DA DPP-4
6|1|ANTIÁCIDOS
6|2|INIBIDORES DA BOMBA DE PRÓTONS
6|3|ANTIEMÉTICOS
6|4|ANTIESPASMÓDICOS
6|5|LAXANTES
7|1|ANTIDEPRESSIVOS
7|2|ANSIOLÍTICOS
7|3|ANTICONVULSIVANTES
7|4|ANTIPSICÓTICOS
7|5|HIPNÓTICOS
8|1|BRONCODILATADORES
8|2|ANTITUSSÍGENOS
8|3|EXPECTORANTES E MUCOLÍTICOS
8|4|ANTI-HISTAMÍNICOS
9|1|ESTATINAS
9|2|FIBRATOS
10|1|ANTIFÚNGICOS SISTÊMICOS
10|2|ANTIFÚNGICOS TÓPICOS
10|3|ANTI-HELMÍNTICOS
11|1|CORTICOIDES TÓPICOS
11|2|ANTIBIÓTICOS TÓPICOS
12|1|VITAMINAS DO COMPLEXO B
12|2|SAIS DE FERRO
12|3|CÁLCIO E VITAMINA D
13|1|RELAXANTES MUSCULARES DE AÇÃO CENTRAL
15|1|HORMÔNIOS TIREOIDIANOS
15|2|CONTRACEPTIVOS ORAIS
16|1|ANTIAGREGANTES PLAQUETÁRIOS
16|2|Anticoagulantes orais
@PAT
1|HIPERTENSÃO ARTERIAL
2|INSUFICIÊNCIA CARDÍACA
3|ANGINA DO PEITO
4|INFARTO AGUDO DO MIOCÁRDIO
5|DIABETES MELLITUS TIPO 2
6|DIABETES MELLITUS TIPO 1
7|DISLIPIDEMIA
8|OBESIDADE
9|DOR
10|FEBRE
11|CEFALEIA
12|ENXAQUECA
13|ARTRITE REUMATOIDE
14|OSTEOARTROSE
15|LOMBALGIA
16|GOTA
17|AMIGDALITE
18|FARINGITE
19|OTITE MÉDIA
20|SINUSITE
21|PNEUMONIA
22|BRONQUITE
23|ASMA BRÔNQUICA
24|RINITE ALÉRGICA
25|URTICÁRIA
26|INFECÇÃO URINÁRIA
27|GASTRITE
28|ÚLCERA PÉPTICA
29|DOENÇA DO REFLUXO GASTROESOFÁGICO
30|NÁUSEAS E VÔMITOS
31|CÓLICA INTESTINAL
32|CONSTIPAÇÃO INTESTINAL
33|DEPRESSÃO
34|ANSIEDADE
35|INSÔNIA
36|EPILEPSIA
37|ESQUIZOFRENIA
38|MICOSES SUPERFICIAIS
39|CANDIDÍASE
40|VERMINOSES
41|DERMATITE
42|ANEMIA
43|OSTEOPOROSE
44|HIPOTIREOIDISMO
45|TROMBOSE VENOSA PROFUNDA
46|ESPASMO MUSCULAR
47|Tosse seca
48|ACNE
49|CONTRACEPÇÃO
@PVT
1|2
1|3
1|4
2|3
3|4
5|6
5|7
5|8
7|8
7|4
9|10
9|11
11|12
13|14
13|16
14|15
17|18
18|19
19|20
20|24
21|22
22|23
23|24
24|25
27|28
27|29
28|29
30|31
31|32
33|34
33|35
34|35
36|37
38|39
38|41
42|8
43|14
44|8
45|4
46|15
47|22
@EMB
U|10,14,20,30,60
G|10,15,20,30
S|60,100,120,150,200
A|1,3,5,10,50,100
T|10,20,30,45,60
C|1,3
@SAL
1|DIPIRONA SÓDICA|1.1,1.3|9,10,11|500 MG COM CT BL AL PLAS INC X #@U;500 MG/ML SOL OR CT FR PLAS OPC GOT X # ML@G;50 MG/ML SOL OR CT FR PLAS AMB X # ML@S;500 MG/ML SOL INJ CT # AMP VD AMB X 2 ML@A
2|PARACETAMOL|1.1,1.3|9,10,11|500 MG COM CT BL AL PLAS INC X #@U;750 MG COM CT BL AL PLAS INC X #@U;200 MG/ML SOL OR CT FR PLAS OPC GOT X # ML@G
3|ÁCIDO ACETILSALICÍLICO|1.1,16.1|9,10,4|100 MG COM CT BL AL PLAS INC X #@U;500 MG COM CT BL AL PLAS INC X #@U
4|IBUPROFENO|2.1,1.3|9,10,13|600 MG COM REV CT BL AL PLAS INC X #@U;400 MG CAP GEL MOLE CT BL AL PLAS INC X #@U;50 MG/ML SUS OR CT FR PLAS OPC GOT X # ML@G
5|DICLOFENACO SÓDICO|2.1|9,13,14,15|50 MG COM REV CT BL AL PLAS INC X #@U;25 MG/ML SOL INJ CT # AMP VD AMB X 3 ML@A;10 MG/G GEL CT BG AL X # G@T
6|DICLOFENACO POTÁSSICO|2.1|9,17,18|50 MG COM REV CT BL AL PLAS INC X #@U;15 MG/ML SUS OR CT FR VD AMB GOT X # ML@G
7|NIMESULIDA|2.1|9,10,17|100 MG COM CT BL AL PLAS INC X #@U;50 MG/ML SUS OR CT FR VD AMB GOT X # ML@G
8|CETOPROFENO|2.1|9,13,15|100 MG COM REV CT BL AL PLAS INC X #@U;150 MG COM REV LIB PROL CT BL AL PLAS INC X #@U
9|MELOXICAM|2.1|13,14|7,5 MG COM CT BL AL PLAS INC X #@U;15 MG COM CT BL AL PLAS INC X #@U
10|CELECOXIBE|2.3|13,14|200 MG CAP GEL DURA CT BL AL PLAS INC X #@U;100 MG CAP GEL DURA CT BL AL PLAS INC X #@U
11|PREDNISONA|2.2|13,23,25|5 MG COM CT BL AL PLAS INC X #@U;20 MG COM CT BL AL PLAS INC X #@U
12|DEXAMETASONA|2.2|13,23,25|4 MG COM CT BL AL PLAS INC X #@U;0,1 MG/ML ELX CT FR VD AMB X # ML@S;4 MG/ML SOL INJ CT # AMP VD AMB X 2,5 ML@A
13|CLORIDRATO DE TRAMADOL|1.2|9,15|50 MG CAP GEL DURA CT BL AL PLAS INC X #@U;100 MG/ML SOL OR CT FR VD AMB GOT X # ML@G;50 MG/ML SOL INJ CT # AMP VD AMB X 2 ML@A
14|FOSFATO DE CODEÍNA|1.2,8.2|9,47|30 MG COM CT BL AL PLAS INC X #@U;3 MG/ML SOL OR CT FR VD AMB X # ML@S
15|AMOXICILINA|3.1|17,18,19,20,21|500 MG CAP GEL DURA CT BL AL PLAS INC X #@U;875 MG COM REV CT BL AL PLAS INC X #@U;50 MG/ML PÓ SUS OR CT FR VD AMB X # ML@S
16|CLAVULANATO DE POTÁSSIO|||
17|AMPICILINA|3.1|21,26|500 MG CAP GEL DURA CT BL AL PLAS INC X #@U;1 G PÓ SOL INJ CT # FA VD INC@A
18|BENZILPENICILINA BENZATINA|3.1|17,18|1.200.000 UI PÓ SUS INJ CT # FA VD INC + DIL X 4 ML@A
19|CEFALEXINA|3.2|17,26,41|500 MG CAP GEL DURA CT BL AL PLAS INC X #@U;50 MG/ML PÓ SUS OR CT FR VD AMB X # ML@S
20|CEFTRIAXONA SÓDICA|3.2|21,26|1 G PÓ SOL INJ CT # FA VD INC + DIL X 10 ML@A;500 MG PÓ SOL INJ IM CT # FA VD INC + DIL X 2 ML@A
21|AZITROMICINA|3.3|17,18,20,21|500 MG COM REV CT BL AL PLAS INC X #@U;40 MG/ML PÓ SUS OR CT FR VD AMB X # ML@S
22|CLARITROMICINA|3.3|20,21,22,28|500 MG COM REV CT BL AL PLAS INC X #@U;250 MG COM REV CT BL AL PLAS INC X #@U
23|CLORIDRATO DE CIPROFLOXACINO|3.4|26,21|500 MG COM REV CT BL AL PLAS INC X #@U;250 MG COM REV CT BL AL PLAS INC X #@U
24|LEVOFLOXACINO|3.4|21,20,26|500 MG COM REV CT BL AL PLAS INC X #@U;750 MG COM REV CT BL AL PLAS INC X #@U
25|NORFLOXACINO|3.4|26|400 MG COM REV CT BL AL PLAS INC X #@U
26|SULFAMETOXAZOL|||
27|TRIMETOPRIMA|||
28|CLORIDRATO DE DOXICICLINA|3.6|48,21|100 MG COM REV CT BL AL PLAS INC X #@U
29|CAPTOPRIL|4.1|1,2|25 MG COM CT BL AL PLAS INC X #@U;50 MG COM CT BL AL PLAS INC X #@U
30|MALEATO DE ENALAPRIL|4.1|1,2|10 MG COM CT BL AL PLAS INC X #@U;20 MG COM CT BL AL PLAS INC X #@U
31|LOSARTANA POTÁSSICA|4.2|1,2|50 MG COM REV CT BL AL PLAS INC X #@U;100 MG COM REV CT BL AL PLAS INC X #@U
32|VALSARTANA|4.2|1,2|160 MG COM REV CT BL AL PLAS INC X #@U;320 MG COM REV CT BL AL PLAS INC X #@U
33|ATENOLOL|4.3|1,3|25 MG COM CT BL AL PLAS INC X #@U;50 MG COM CT BL AL PLAS INC X #@U
34|SUCCINATO DE METOPROLOL|4.3|1,2,3|50 MG COM REV LIB PROL CT BL AL AL X #@U;100 MG COM REV LIB PROL CT BL AL AL X #@U
35|CARVEDILOL|4.3|2,1|6,25 MG COM CT BL AL PLAS INC X #@U;25 MG COM CT BL AL PLAS INC X #@U
36|CLORIDRATO DE PROPRANOLOL|4.3|1,12|40 MG COM CT BL AL PLAS INC X #@U;10 MG COM CT BL AL PLAS INC X #@U
37|BESILATO DE ANLODIPINO|4.4|1,3|5 MG COM CT BL AL PLAS INC X #@U;10 MG COM CT BL AL PLAS INC X #@U
38|NIFEDIPINO|4.4|1,3|20 MG COM REV LIB PROL CT BL AL PLAS INC X #@U
39|HIDROCLOROTIAZIDA|4.5|1,2|25 MG COM CT BL AL PLAS INC X #@U;50 MG COM CT BL AL PLAS INC X #@U
40|FUROSEMIDA|4.5|2,1|40 MG COM CT BL AL PLAS INC X #@U;10 MG/ML SOL INJ CT # AMP VD AMB X 2 ML@A
41|ESPIRONOLACTONA|4.5|2|25 MG COM REV CT BL AL PLAS INC X #@U;100 MG COM REV CT BL AL PLAS INC X #@U
42|CLORIDRATO DE METFORMINA|5.1|5,8|500 MG COM REV CT BL AL PLAS INC X #@U;850 MG COM REV CT BL AL PLAS INC X #@U;500 MG COM REV LIB PROL CT BL AL PLAS INC X #@U
43|GLIBENCLAMIDA|5.2|5|5 MG COM CT BL AL PLAS INC X #@U
44|GLICLAZIDA|5.2|5|30 MG COM LIB MOD CT BL AL PLAS INC X #@U;60 MG COM LIB MOD CT BL AL PLAS INC X #@U
45|INSULINA HUMANA NPH|5.3|6,5|100 UI/ML SUS INJ CT # FA VD INC X 10 ML@A
46|FOSFATO DE SITAGLIPTINA|5.4|5|50 MG COM REV CT BL AL PLAS INC X #@U;100 MG COM REV CT BL AL PLAS INC X #@U
47|HIDRÓXIDO DE ALUMÍNIO|6.1|27,28|61,5 MG/ML SUS OR CT FR PLAS OPC X # ML@S
48|HIDRÓXIDO DE MAGNÉSIO|6.1,6.5|27,32|80 MG/ML SUS OR CT FR PLAS OPC X # ML@S
49|OMEPRAZOL|6.2|27,28,29|20 MG CAP DURA LIB RETARD CT BL AL AL X #@U;40 MG CAP DURA LIB RETARD CT BL AL AL X #@U
50|PANTOPRAZOL SÓDICO|6.2|28,29|40 MG COM REV LIB RETARD CT BL AL AL X #@U;20 MG COM REV LIB RETARD CT BL AL AL X #@U
51|ESOMEPRAZOL MAGNÉSICO|6.2|29,28|40 MG COM REV LIB RETARD CT BL AL AL X #@U;20 MG COM REV LIB RETARD CT BL AL AL X #@U
52|CLORIDRATO DE METOCLOPRAMIDA|6.3|30,29|10 MG COM CT BL AL PLAS INC X #@U;4 MG/ML SOL OR CT FR VD AMB GOT X # ML@G;5 MG/ML SOL INJ CT # AMP VD AMB X 2 ML@A
53|CLORIDRATO DE ONDANSETRONA|6.3|30|8 MG COM REV CT BL AL PLAS INC X #@U;4 MG COM ORODISP CT BL AL AL X #@U
54|DOMPERIDONA|6.3|30,29|10 MG COM CT BL AL PLAS INC X #@U;1 MG/ML SUS OR CT FR VD AMB X # ML@S
55|BUTILBROMETO DE ESCOPOLAMINA|6.4|31|10 MG DRG CT BL AL PLAS INC X #@U;20 MG/ML SOL INJ CT # AMP VD AMB X 1 ML@A
56|BISACODIL|6.5|32|5 MG DRG CT BL AL PLAS INC X #@U
57|LACTULOSE|6.5|32|667 MG/ML XPE CT FR PLAS AMB X # ML@S
58|CLORIDRATO DE FLUOXETINA|7.1|33,34|20 MG CAP GEL DURA CT BL AL PLAS INC X #@U;20 MG/ML SOL OR CT FR VD AMB GOT X # ML@G
59|CLORIDRATO DE SERTRALINA|7.1|33,34|50 MG COM REV CT BL AL PLAS INC X #@U;100 MG COM REV CT BL AL PLAS INC X #@U
60|OXALATO DE ESCITALOPRAM|7.1|33,34|10 MG COM REV CT BL AL PLAS INC X #@U;20 MG COM REV CT BL AL PLAS INC X #@U
61|CLORIDRATO DE AMITRIPTILINA|7.1|33,12,35|25 MG COM REV CT BL AL PLAS INC X #@U;75 MG COM REV CT BL AL PLAS INC X #@U
62|CLONAZEPAM|7.2,7.3|34,36,35|2 MG COM CT BL AL PLAS INC X #@U;0,5 MG COM CT BL AL PLAS INC X #@U;2,5 MG/ML SOL OR CT FR VD AMB GOT X # ML@G
63|DIAZEPAM|7.2|34,35,46|5 MG COM CT BL AL PLAS INC X #@U;10 MG COM CT BL AL PLAS INC X #@U;5 MG/ML SOL INJ CT # AMP VD AMB X 2 ML@A
64|ALPRAZOLAM|7.2|34|0,5 MG COM CT BL AL PLAS INC X #@U;1 MG COM CT BL AL PLAS INC X #@U
65|CARBAMAZEPINA|7.3|36|200 MG COM CT BL AL PLAS INC X #@U;20 MG/ML SUS OR CT FR VD AMB X # ML@S
66|ÁCIDO VALPROICO|7.3|36|250 MG CAP GEL MOLE CT BL AL PLAS INC X #@U;50 MG/ML XPE CT FR VD AMB X # ML@S
67|RISPERIDONA|7.4|37|1 MG COM REV CT BL AL PLAS INC X #@U;2 MG COM REV CT BL AL PLAS INC X #@U;1 MG/ML SOL OR CT FR VD AMB X # ML@G
68|HEMITARTARATO DE ZOLPIDEM|7.5|35|10 MG COM REV CT BL AL PLAS INC X #@U
69|SULFATO DE SALBUTAMOL|8.1|23,22|2 MG COM CT BL AL PLAS INC X #@U;0,4 MG/ML XPE CT FR VD AMB X # ML@S
70|BROMETO DE IPRATRÓPIO|8.1|23,22|0,25 MG/ML SOL INAL CT FR PLAS OPC GOT X # ML@G
71|BROMIDRATO DE DEXTROMETORFANO|8.2|47|3 MG/ML XPE CT FR VD AMB X # ML@S
72|CLORIDRATO DE AMBROXOL|8.3|22,47|3 MG/ML XPE CT FR VD AMB X # ML@S;6 MG/ML XPE CT FR VD AMB X # ML@S;7,5 MG/ML SOL OR CT FR VD AMB GOT X # ML@G
73|ACETILCISTEÍNA|8.3|22|600 MG GRAN EFEV OR CT # ENV AL POLIET X 5 G@U;20 MG/ML XPE CT FR VD AMB X # ML@S
74|LORATADINA|8.4|24,25|10 MG COM CT BL AL PLAS INC X #@U;1 MG/ML XPE CT FR VD AMB X # ML@S
75|DESLORATADINA|8.4|24,25|5 MG COM REV CT BL AL PLAS INC X #@U;0,5 MG/ML XPE CT FR VD AMB X # ML@S
76|MALEATO DE DEXCLORFENIRAMINA|8.4|25,24,41|2 MG COM CT BL AL PLAS INC X #@U;0,4 MG/ML SOL OR CT FR VD AMB X # ML@S
77|SINVASTATINA|9.1|7|20 MG COM REV CT BL AL PLAS INC X #@U;40 MG COM REV CT BL AL PLAS INC X #@U
78|ATORVASTATINA CÁLCICA|9.1|7,4|10 MG COM REV CT BL AL AL X #@U;20 MG COM REV CT BL AL AL X #@U;40 MG COM REV CT BL AL AL X #@U
79|ROSUVASTATINA CÁLCICA|9.1|7|10 MG COM REV CT BL AL AL X #@U;20 MG COM REV CT BL AL AL X #@U
80|CIPROFIBRATO|9.2|7|100 MG COM CT BL AL PLAS INC X #@U
81|FLUCONAZOL|10.1|39,38|150 MG CAP GEL DURA CT BL AL PLAS INC X #@U
82|CETOCONAZOL|10.2,10.1|38,41|20 MG/G CREM DERM CT BG AL X # G@T;200 MG COM CT BL AL PLAS INC X #@U
83|NITRATO DE MICONAZOL|10.2|38,39|20 MG/G CREM DERM CT BG AL X # G@T;20 MG/G CREM VAG CT BG AL X # G + 14 APLIC@T
84|ALBENDAZOL|10.3|40|400 MG COM MAST CT BL AL PLAS INC X #@U;40 MG/ML SUS OR CT FR PLAS OPC X # ML@G
85|MEBENDAZOL|10.3|40|100 MG COM CT BL AL PLAS INC X #@U;20 MG/ML SUS OR CT FR VD AMB X # ML@S
86|IVERMECTINA|10.3|40|6 MG COM CT BL AL PLAS INC X #@U
87|DIPROPIONATO DE BETAMETASONA|11.1|41|0,5 MG/G CREM DERM CT BG AL X # G@T;0,5 MG/G POM DERM CT BG AL X # G@T
88|ACETATO DE HIDROCORTISONA|11.1|41,25|10 MG/G CREM DERM CT BG AL X # G@T
89|SULFATO DE NEOMICINA|||
90|BACITRACINA ZÍNCICA|||
91|CIANOCOBALAMINA|12.1|42|2500 MCG/ML SOL INJ CT # AMP VD AMB X 2 ML@A
92|CLORIDRATO DE TIAMINA|||
93|CLORIDRATO DE PIRIDOXINA|||
94|SULFATO FERROSO|12.2|42|40 MG COM REV CT BL AL PLAS INC X #@U;25 MG/ML SOL OR CT FR VD AMB GOT X # ML@G
95|CARBONATO DE CÁLCIO|12.3|43|500 MG COM REV CT FR PLAS OPC X #@U
96|COLECALCIFEROL|12.3|43|1.000 UI CAP GEL MOLE CT BL AL PLAS INC X #@U;200 UI/GOTA SOL OR CT FR VD AMB GOT X # ML@G
97|CARISOPRODOL|||
98|CITRATO DE ORFENADRINA|13.1|46,15|100 MG COM LIB PROL CT BL AL PLAS INC X #@U
99|CAFEÍNA|||
100|CLORIDRATO DE CICLOBENZAPRINA|13.1|46,15|5 MG COM REV CT BL AL PLAS INC X #@U;10 MG COM REV CT BL AL PLAS INC X #@U
101|EXTRATO SECO DE PASSIFLORA INCARNATA||34,35|260 MG COM REV CT BL AL PLAS INC X #@U
102|LEVOTIROXINA SÓDICA|15.1|44|25 MCG COM CT BL AL PLAS INC X #@U;50 MCG COM CT BL AL PLAS INC X #@U;100 MCG COM CT BL AL PLAS INC X #@U
103|ETINILESTRADIOL|||
104|LEVONORGESTREL|||
105|BISSULFATO DE CLOPIDOGREL|16.1|4,3|75 MG COM REV CT BL AL PLAS INC X #@U
106|VARFARINA SÓDICA|16.2|45|5 MG COM CT BL AL PLAS INC X #@U;1 MG COM CT BL AL PLAS INC X #@U
107|RIVAROXABANA|16.2|45|20 MG COM REV CT BL AL AL X #@U;15 MG COM REV CT BL AL AL X #@U
108|MUCATO DE ISOMETEPTENO|||
109|ácido fólico|12.1|42|5 MG COM CT BL AL PLAS INC X #@U
@FORMULA
201|1,98,99|13.1,1.4|46,9,15|300 MG + 35 MG + 50 MG COM CT BL AL PLAS INC X #@U
202|1,108,99|1.4|11,12|300 MG + 30 MG + 30 MG DRG CT BL AL PLAS INC X #@U;300 MG/ML + 50 MG/ML + 30 MG/ML SOL OR CT FR VD AMB GOT X # ML@G
203|15,16|3.1|17,19,20,21|500 MG + 125 MG COM REV CT BL AL PLAS INC X #@U;875 MG + 125 MG COM REV CT BL AL PLAS INC X #@U;(50 MG + 12,5 MG)/ML PÓ SUS OR CT FR VD AMB X # ML@S
204|31,39|4.2,4.5|1|50 MG + 12,5 MG COM REV CT BL AL PLAS INC X #@U;100 MG + 25 MG COM REV CT BL AL PLAS INC X #@U
205|26,27|3.5|26,21|400 MG + 80 MG COM CT BL AL PLAS INC X #@U;800 MG + 160 MG COM CT BL AL PLAS INC X #@U;(40 MG + 8 MG)/ML SUS OR CT FR VD AMB X # ML@S
206|2,14|1.2,1.4|9|500 MG + 30 MG COM CT BL AL PLAS INC X #@U
207|97,2,5,99|13.1,1.4|46,15,13|125 MG + 300 MG + 50 MG + 30 MG COM CT BL AL PLAS INC X #@U
208|103,104|15.2|49|0,03 MG + 0,15 MG COM REV CT # BL AL PLAS INC X 21@C
209|89,90|11.2|41|5 MG/G + 250 UI/G POM DERM CT BG AL X # G@T
210|92,93,91|12.1|42,9|100 MG + 100 MG + 5000 MCG COM REV CT BL AL PLAS INC X #@U;100 MG + 100 MG + 5000 MCG SOL INJ CT # AMP VD AMB X 2 ML@A
211|95,96|12.3|43|1250 MG + 400 UI COM REV CT FR PLAS OPC X #@U
212|47,48|6.1|27,28|(35,6 MG + 37 MG)/ML SUS OR CT FR PLAS OPC X # ML@S
213|37,30|4.4,4.1|1|5 MG + 10 MG CAP GEL DURA CT BL AL PLAS INC X #@U
300||||SOL INJ CT # AMP PLAS TRANS X 10 ML@A
@SIM
1|DORALGIN|2|1
2|Termodor|5|2
3|CARDIOSALIC|8|3
4|IBUFLEX|11|4
5|INFLAREX|14|5
6|CATAFLOGEN|17|6
7|NISULIN|20|7
8|PROFENAX|23|8
9|MOVICAM|26|9
10|COXALIV|29|10
11|CORTIDRON|32|11
12|DECADEX|35|12
13|TRAMADOR|38|13
14|AMOXIMED|1|15
15|CLAVUMOX|4|203
16|BENZACILIN|7|18
17|KEFALIN|10|19
18|ROCETRIX|13|20
19|AZIMAX|16|21
20|CLARITRAL|19|22
21|CIPROXAN|22|23
22|LEVOXIN|25|24
23|BACTRIMED|28|205
24|CAPOTREN|31|29
25|RENIPRESS|34|30
26|COZARTAN|37|31
27|DIOVASC|40|32
28|ATENOBLOC|3|33
29|SELOCARD|6|34
30|NORVASTIN|9|37
31|DIURETIX|12|39
32|LASIMED|15|40
33|ALDACTIL|18|41
34|GLIFAGEN|21|42
35|DAONEX|24|43
36|SITAGLEN|27|46
37|GASTROZOL|30|49
38|PANTOGAS|33|50
39|PLASIMED|36|52
40|BUSCOLIN|39|55
41|PROZALIN|2|58
42|ZOLOTEN|5|59
43|RIVOTRAN|8|62
44|DIAZEMAX|11|63
45|TEGRETAL|14|65
46|ZOLPIMED|17|68
47|AEROLINE|20|69
48|ALERGIX|23|74
49|ZOCORAN|26|77
50|LIPISTAT|29|78
51|Crestorina|32|79
52|FLUCONAX|35|81
53|ZENTELMIN|38|84
54|PUROTIROX|1|102
55|PLAVIGREL|4|105
56|MARCOUMAREX|7|106
57|DORFLEXIN|10|201
58|NEOSALDOR|13|202
59|HIDROCOZAR|16|204
60|NEUROBEXIL|19|210
61|NEVRALGIL|0|206
62|ÉSTRIDA|37|208
@PRODUTO
1|Dorlaxin|3|201|3
2|Cefalgina Composta|7|202|2
3|AMOXICILINA NOVAFARMA|1|15|3
4|ÁCIDO ACETILSALICÍLICO PRATIFARMA|4|3|2
5|HIPERTAN HCT|12|204|2
6|fluxamed|20|58|2
7|NEUROBEX B12|19|210|0
8|ÁGUA PARA INJETÁVEIS SERRA AZUL|23|300|2
9|MIORRELAX FORTE|9|207|2
10|CALMAFLORA|999|101|1
11|ÔMEGAPRIL|30|30|2
12|ACIDOVIT|24|109|1
EOF
}

# Turns the base records into INSERTs (the "zz_" tables only drive the
# generator). The hand-made products come out only with "produtos".
base_sql() {
    base_data | awk -F'|' -v only="${1:-}" '
    function q(s) { gsub(/\047/, "\047\047", s); return "\047" s "\047" }
    function links(code, subs, pats,   n, a, i, gs) {
        n = split(subs, a, ",")
        for (i = 1; i <= n; i++) {
            split(a[i], gs, ".")
            printf "INSERT INTO zz_formula_sub VALUES (%d, %d, %d);\n", code, gs[1], gs[2]
        }
        n = split(pats, a, ",")
        for (i = 1; i <= n; i++)
            printf "INSERT INTO zz_formula_pat VALUES (%d, %d);\n", code, a[i]
    }
    function formula(code, generic, subs, pats, aprs,   n, a, i, t) {
        n = split(aprs, a, ";")
        if (n == 0) return 0
        printf "INSERT INTO zz_formula (frm_codigo, frm_idx, frm_generico, frm_napr) VALUES (%d, %s, %s, %d);\n",
            code, code < 300 ? nf++ : "NULL", generic == "" ? "NULL" : q(generic), n
        for (i = 1; i <= n; i++) {
            split(a[i], t, "@")
            printf "INSERT INTO zz_formula_apr VALUES (%d, %d, %s, %s);\n", code, i - 1, q(t[1]), q(t[2])
        }
        links(code, subs, pats)
        return 1
    }
    /^@/ { sec = substr($0, 2); next }
    NF == 0 { next }
    only == "produtos" {
        if (sec == "PRODUTO")
            printf "EXECUTE PROCEDURE zz_gera_produto(%d, %s, %d, %d, %d, 0, 0);\n", $1, q($2), $3, $4, $5
        next
    }
    sec == "LAB" {
        printf "INSERT INTO laboratorio VALUES (%d, %s);\n", $1, q($2)
        printf "INSERT INTO zz_lab VALUES (%d, %s);\n", $1, q($3)
    }
    sec == "GRUPO" { printf "INSERT INTO grupo_acao_terapeutica VALUES (%d, %s);\n", $1, q($2) }
    sec == "SUB" { printf "INSERT INTO subgrupo_acao_terapeutica VALUES (%d, %d, %s);\n", $1, $2, q($3) }
    sec == "PAT" { printf "INSERT INTO patologia VALUES (%d, %s);\n", $1, q($2) }
    sec == "PVT" { printf "INSERT INTO patologia_ver_tambem VALUES (%d, %d);\n", $1, $2 }
    sec == "EMB" {
        n = split($2, a, ",")
        printf "INSERT INTO zz_emb_tipo VALUES (%s, %d);\n", q($1), n
        for (i = 1; i <= n; i++) printf "INSERT INTO zz_emb VALUES (%s, %d, %s);\n", q($1), i - 1, q(a[i])
    }
    sec == "SAL" {
        printf "INSERT INTO sal VALUES (%d, %s);\n", $1, q($2)
        if (formula($1, $2, $3, $4, $5))
            printf "INSERT INTO zz_formula_sal VALUES (%d, %d);\n", $1, $1
    }
    sec == "FORMULA" {
        formula($1, "", $3, $4, $5)
        n = split($2, a, ",")
        for (i = 1; i <= n; i++) printf "INSERT INTO zz_formula_sal VALUES (%d, %d);\n", $1, a[i]
    }
    sec == "SIM" {
        printf "INSERT INTO \"SIMILAR\" VALUES (%d, %s, %d);\n", $1, q($2), $3
        printf "INSERT INTO zz_formula_sim (frm_codigo, sim_codigo) VALUES (%d, %d);\n", $4, $1
    }
    END { print "COMMIT;" }
    '
}

# Brand-like words: an opening syllable, one or (mostly) two middle ones and
# an ending, picked from fixed-width slots of these lists.
name_starts=(A E I O U BA BE BI BO BRO CA CE CI CO CLA DA DE DI DO DRO FA FE FI FLU FO GA GE GLI HE HI JA JO KA
    LA LE LI LO MA ME MI MO NA NE NI NO PA PE PI PRO PLA QUI RA RE RI RO SA SE SI SO TA TE TRI TO VA VE VI XA ZA ZE ZO)
name_middles=(LA MI NO RA SO TE VI XI ZE DO FE GO CO PI BU LU TA RI NE DA ME GI NA NI PA PO RE RO SE SI TI TO VE VO
    XE ZO BE BO CA CE DE DI)
name_ends=(X L N R S NE NA DIL FEN MAX PRIL TAL ZOL RIN SAN TON CID LIN VAL DEX CET TRAX FLEX NIL MED GEN TEC FAR VIT
    BRON DOR SIL CAN TRIL NOL XIN TIL PAN GIL DAL MIN ZAN DIN FOR VAX RAX NEX LON SEN TOR)

nome_function_sql() {
    local ini mid fim
    ini="$(printf "%-3s" "${name_starts[@]}")"
    mid="$(printf "%-2s" "${name_middles[@]}")"
    fim="$(printf "%-4s" "${name_ends[@]}")"
    local ni=${#name_starts[@]} nm=${#name_middles[@]} ne=${#name_ends[@]}
    cat <<EOF
CREATE FUNCTION zz_nome (h BIGINT) RETURNS VARCHAR(40)
AS
DECLARE ini VARCHAR(${#ini}) = '$ini';
DECLARE mid VARCHAR(${#mid}) = '$mid';
DECLARE fim VARCHAR(${#fim}) = '$fim';
DECLARE nome VARCHAR(40);
BEGIN
    nome = TRIM(SUBSTRING(ini FROM 3 * MOD(h, $ni) + 1 FOR 3));
    h = h / $ni;
    nome = nome || SUBSTRING(mid FROM 2 * MOD(h, $nm) + 1 FOR 2);
    h = h / $nm;
    IF (MOD(h, 4) > 0) THEN
        nome = nome || SUBSTRING(mid FROM 2 * MOD(h / 4, $nm) + 1 FOR 2);
    h = h / (4 * $nm);
    RETURN nome || TRIM(SUBSTRING(fim FROM 4 * MOD(h, $ne) + 1 FOR 4));
END^

EOF
}

# Scratch tables and the deterministic generator. Every choice comes from a
# hash of the product (or laboratory, similar drug) code, so any batch split
# gives the same rows.
generator_sql() {
    cat <<'EOF'
CREATE TABLE zz_lab (lab_codigo INTEGER NOT NULL PRIMARY KEY, sigla VARCHAR(60));
CREATE TABLE zz_emb_tipo (tipo CHAR(1) NOT NULL PRIMARY KEY, n INTEGER);
CREATE TABLE zz_emb (tipo CHAR(1) NOT NULL, seq INTEGER NOT NULL, texto VARCHAR(20), PRIMARY KEY (tipo, seq));
CREATE TABLE zz_formula (frm_codigo INTEGER NOT NULL PRIMARY KEY, frm_idx INTEGER, frm_generico VARCHAR(100),
    frm_napr INTEGER, frm_nsim INTEGER DEFAULT 0);
CREATE INDEX zz_formula_idx ON zz_formula (frm_idx);
CREATE TABLE zz_formula_apr (frm_codigo INTEGER NOT NULL, seq INTEGER NOT NULL, texto VARCHAR(200), tipo CHAR(1),
    PRIMARY KEY (frm_codigo, seq));
CREATE TABLE zz_formula_sal (frm_codigo INTEGER NOT NULL, sal_codigo INTEGER NOT NULL, PRIMARY KEY (frm_codigo, sal_codigo));
CREATE TABLE zz_formula_sub (frm_codigo INTEGER NOT NULL, gat INTEGER NOT NULL, sat INTEGER NOT NULL,
    PRIMARY KEY (frm_codigo, gat, sat));
CREATE TABLE zz_formula_pat (frm_codigo INTEGER NOT NULL, pat INTEGER NOT NULL, PRIMARY KEY (frm_codigo, pat));
CREATE TABLE zz_formula_sim (frm_codigo INTEGER NOT NULL, seq INTEGER, sim_codigo INTEGER NOT NULL,
    PRIMARY KEY (frm_codigo, sim_codigo));
CREATE INDEX zz_formula_sim_seq ON zz_formula_sim (frm_codigo, seq);
CREATE TABLE zz_precos (pct INTEGER NOT NULL);
COMMIT;

SET TERM ^ ;

/* 31-bit mix of a code and a salt. */
CREATE FUNCTION zz_h (i INTEGER, s INTEGER) RETURNS BIGINT
AS
DECLARE x BIGINT;
BEGIN
    x = MOD(CAST(i AS BIGINT) * 1103515245 + s * 2654435 + 12345, 2147483648);
    x = BIN_XOR(x, BIN_SHR(x, 13));
    x = MOD(x * 1597334677, 2147483648);
    x = BIN_XOR(x, BIN_SHR(x, 16));
    x = MOD(x * 747796405 + s, 2147483648);
    RETURN BIN_XOR(x, BIN_SHR(x, 15));
END^

EOF
    nome_function_sql
    cat <<'EOF'
/* A GTIN-13 from a number: 789, the number in nine digits, the check digit. */
CREATE FUNCTION zz_ean (n INTEGER) RETURNS VARCHAR(13)
AS
DECLARE s VARCHAR(12);
DECLARE i INTEGER = 1;
DECLARE soma INTEGER = 0;
BEGIN
    s = '789' || LPAD(n, 9, '0');
    WHILE (i <= 12) DO
    BEGIN
        soma = soma + CAST(SUBSTRING(s FROM i FOR 1) AS INTEGER) * IIF(MOD(i, 2) = 0, 3, 1);
        i = i + 1;
    END
    RETURN s || MOD(10 - MOD(soma, 10), 10);
END^

/* The price-list data of one presentation: one or two bar codes, a PMC per
   rate of lista_aliquota (the rate's tax on one base price), a class. */
CREATE PROCEDURE zz_gera_preco (apr INTEGER)
AS
DECLARE h BIGINT;
DECLARE ean VARCHAR(13);
DECLARE base NUMERIC(15,2);
DECLARE t INTEGER;
BEGIN
    h = zz_h(apr, 15);
    ean = zz_ean(apr);
    INSERT INTO apresentacao_ean (ean_codigo_apr, ean_ordem, ean_codigo, ean_texto)
        VALUES (:apr, 1, CAST(:ean AS BIGINT), :ean);
    IF (MOD(h, 7) = 0) THEN
    BEGIN
        ean = zz_ean(apr + 500000000);
        INSERT INTO apresentacao_ean (ean_codigo_apr, ean_ordem, ean_codigo, ean_texto)
            VALUES (:apr, 2, CAST(:ean AS BIGINT), :ean);
    END
    base = (500 + MOD(h / 7, 150000)) / 100.00;
    INSERT INTO apresentacao_preco (pre_codigo_apr, pre_codigo_ali, pre_pmc)
        SELECT :apr, ali_codigo, CAST(:base * 100 / (100 - ali_valor) AS NUMERIC(15,2)) FROM lista_aliquota;
    t = MOD(h / 11, 20);
    INSERT INTO apresentacao_tarja (tar_codigo_apr, tar_tarja, tar_hospitalar)
        VALUES (:apr, TRIM(CASE WHEN :t < 10 OR :t = 19 THEN 'Tarja Vermelha' WHEN :t < 15 THEN 'Venda Livre'
            WHEN :t < 17 THEN 'Tarja Vermelha sob restrição' ELSE 'Tarja Preta' END), IIF(:t = 19, 1, 0));
END^

/* One product with its presentations and links, all taken from its formula
   (0: none). sim_ger similar drugs were generated from code 1001 on. */
CREATE PROCEDURE zz_gera_produto (pro INTEGER, nome VARCHAR(100), lab INTEGER, frm INTEGER, napr INTEGER,
    sim_ger INTEGER, nf INTEGER)
AS
DECLARE nt INTEGER;
DECLARE idx INTEGER;
DECLARE nsim INTEGER;
DECLARE k INTEGER = 0;
DECLARE ne INTEGER;
DECLARE texto VARCHAR(200);
DECLARE tipo CHAR(1);
DECLARE emb VARCHAR(20);
DECLARE h1 BIGINT;
DECLARE h2 BIGINT;
DECLARE h3 BIGINT;
DECLARE pct INTEGER;
BEGIN
    INSERT INTO produto (pro_codigo, pro_nome, pro_codigo_lab) VALUES (:pro, :nome, :lab);
    SELECT pct FROM zz_precos INTO :pct;
    IF (MOD(zz_h(pro, 16), 100) < pct) THEN
        INSERT INTO produto_tipo (pti_codigo_pro, pti_tipo) VALUES (:pro, TRIM(CASE MOD(zz_h(:pro, 17), 8)
            WHEN 0 THEN 'Referência' WHEN 1 THEN 'Novo' WHEN 2 THEN 'Similar' WHEN 3 THEN 'Similar'
            WHEN 4 THEN 'Biológico' WHEN 5 THEN 'Específico' ELSE 'Genérico' END));
    nt = NULL;
    SELECT frm_napr, frm_idx, frm_nsim FROM zz_formula WHERE frm_codigo = :frm INTO :nt, :idx, :nsim;
    IF (nt IS NULL) THEN
        EXIT;
    h1 = zz_h(pro, 11);
    h2 = zz_h(pro, 12);
    /* Templates in turn, each with its own pack size; a template that comes
       round again gets another size. */
    WHILE (k < napr) DO
    BEGIN
        SELECT texto, tipo FROM zz_formula_apr WHERE frm_codigo = :frm AND seq = MOD(:h1 + :k, :nt)
            INTO :texto, :tipo;
        SELECT n FROM zz_emb_tipo WHERE tipo = :tipo INTO :ne;
        IF (k >= nt * ne) THEN
            LEAVE;
        SELECT texto FROM zz_emb WHERE tipo = :tipo AND seq = MOD(:h2 + :k + :k / :nt, :ne) INTO :emb;
        INSERT INTO apresentacao (apr_codigo_dosavia, apr_codigo_pro, apr_descricao)
            VALUES (:pro * 10 + :k, :pro, REPLACE(:texto, '#', :emb));
        IF (MOD(zz_h(pro * 10 + k, 14), 100) < pct) THEN
            EXECUTE PROCEDURE zz_gera_preco(:pro * 10 + :k);
        k = k + 1;
    END
    INSERT INTO produto_sal (psa_codigo_pro, psa_codigo_sal)
        SELECT :pro, sal_codigo FROM zz_formula_sal WHERE frm_codigo = :frm;
    INSERT INTO produto_subgrupo (psu_codigo_pro, psu_codigo_gat, psu_codigo_sat)
        SELECT :pro, gat, sat FROM zz_formula_sub WHERE frm_codigo = :frm;
    INSERT INTO produto_patologia (prp_codigo_pro, prp_codigo_pat)
        SELECT :pro, pat FROM zz_formula_pat WHERE frm_codigo = :frm;
    h3 = zz_h(pro, 13);
    IF (nsim > 0 AND MOD(h3, 10) < 7) THEN
        INSERT INTO produto_similar (psi_codigo_pro, psi_codigo_sim)
            SELECT :pro, sim_codigo FROM zz_formula_sim WHERE frm_codigo = :frm AND seq = MOD(:h3 / 10, :nsim);
    /* Generated similar drug j belongs to the formula of index mod(j - 1001, nf). */
    IF (sim_ger > idx AND MOD(h3 / 100, 10) < 5) THEN
        INSERT INTO produto_similar (psi_codigo_pro, psi_codigo_sim)
            VALUES (:pro, 1001 + :idx + MOD(:h3 / 1000, (:sim_ger - 1 - :idx) / :nf + 1) * :nf);
END^

/* Products de..ate with generated names: mostly brand-like words, some
   "<ingredient> <laboratory>" generics, a few in mixed case. */
CREATE PROCEDURE zz_gera_lote (de INTEGER, ate INTEGER, nlabs INTEGER, sim_ger INTEGER)
AS
DECLARE i INTEGER;
DECLARE nf INTEGER;
DECLARE frm INTEGER;
DECLARE lab INTEGER;
DECLARE generico VARCHAR(100);
DECLARE sigla VARCHAR(60);
DECLARE nome VARCHAR(100);
DECLARE r INTEGER;
DECLARE s INTEGER;
BEGIN
    SELECT COUNT(*) FROM zz_formula WHERE frm_idx IS NOT NULL INTO :nf;
    i = de;
    WHILE (i <= ate) DO
    BEGIN
        r = MOD(zz_h(i, 1), nf);
        SELECT frm_codigo, frm_generico FROM zz_formula WHERE frm_idx = :r INTO :frm, :generico;
        lab = 1 + MOD(zz_h(i, 2), nlabs);
        r = MOD(zz_h(i, 3), 100);
        IF (r < 6 AND generico IS NOT NULL) THEN
        BEGIN
            SELECT sigla FROM zz_lab WHERE lab_codigo = :lab INTO :sigla;
            nome = generico || ' ' || sigla;
        END
        ELSE
        BEGIN
            nome = zz_nome(zz_h(i, 4));
            s = MOD(zz_h(i, 5), 40);
            nome = nome || CASE s WHEN 0 THEN ' PLUS' WHEN 1 THEN ' FORTE' WHEN 2 THEN ' DUO'
                WHEN 3 THEN ' RETARD' WHEN 4 THEN ' AP' WHEN 5 THEN ' INFANTIL' ELSE '' END;
            IF (r >= 98) THEN
                nome = SUBSTRING(nome FROM 1 FOR 1) || LOWER(SUBSTRING(nome FROM 2));
        END
        /* 1 to 4 presentations, a little over 3 on average. */
        EXECUTE PROCEDURE zz_gera_produto(:i, :nome, :lab, :frm,
            CAST(SUBSTRING('13424443' FROM MOD(:i, 8) + 1 FOR 1) AS INTEGER), :sim_ger, :nf);
        i = i + 1;
    END
END^

CREATE PROCEDURE zz_gera_labs (de INTEGER, ate INTEGER)
AS
DECLARE i INTEGER;
DECLARE nome VARCHAR(40);
BEGIN
    i = de;
    WHILE (i <= ate) DO
    BEGIN
        nome = zz_nome(zz_h(i, 21));
        INSERT INTO laboratorio (lab_codigo, lab_nome) VALUES (:i, :nome || CASE MOD(zz_h(:i, 22), 5)
            WHEN 0 THEN ' FARMACÊUTICA LTDA' WHEN 1 THEN ' LABORATÓRIOS S/A' WHEN 2 THEN ' INDÚSTRIA QUÍMICA LTDA'
            WHEN 3 THEN ' PHARMA DO BRASIL LTDA' ELSE ' MEDICAMENTOS LTDA' END);
        INSERT INTO zz_lab (lab_codigo, sigla) VALUES (:i, :nome);
        i = i + 1;
    END
END^

CREATE PROCEDURE zz_gera_similares (n INTEGER, nlabs INTEGER)
AS
DECLARE j INTEGER = 0;
BEGIN
    WHILE (j < n) DO
    BEGIN
        INSERT INTO "SIMILAR" (sim_codigo, sim_nome, sim_codigo_lab)
            VALUES (1001 + :j, zz_nome(zz_h(:j, 31)), 1 + MOD(zz_h(:j, 32), :nlabs));
        j = j + 1;
    END
END^

SET TERM ; ^
COMMIT;
EOF
}

# Numbers the reference drugs of each formula so that a product can pick one.
similar_seq_sql() {
    cat <<'EOF'
SET TERM ^ ;
EXECUTE BLOCK AS
DECLARE f INTEGER;
DECLARE s INTEGER;
DECLARE prev INTEGER = -1;
DECLARE k INTEGER = 0;
BEGIN
    FOR SELECT frm_codigo, sim_codigo FROM zz_formula_sim ORDER BY frm_codigo, sim_codigo INTO :f, :s DO
    BEGIN
        IF (f <> prev) THEN k = 0;
        UPDATE zz_formula_sim SET seq = :k WHERE frm_codigo = :f AND sim_codigo = :s;
        k = k + 1;
        prev = f;
    END
    UPDATE zz_formula z SET frm_nsim = (SELECT COUNT(*) FROM zz_formula_sim s WHERE s.frm_codigo = z.frm_codigo);
END^
SET TERM ; ^
COMMIT;
EOF
}

cleanup_sql() {
    cat <<'EOF'
DROP PROCEDURE zz_gera_lote;
DROP PROCEDURE zz_gera_produto;
DROP PROCEDURE zz_gera_preco;
DROP FUNCTION zz_ean;
DROP PROCEDURE zz_gera_labs;
DROP PROCEDURE zz_gera_similares;
DROP FUNCTION zz_nome;
DROP FUNCTION zz_h;
DROP TABLE zz_formula_sim;
DROP TABLE zz_formula_pat;
DROP TABLE zz_formula_sub;
DROP TABLE zz_formula_sal;
DROP TABLE zz_formula_apr;
DROP TABLE zz_formula;
DROP TABLE zz_emb;
DROP TABLE zz_emb_tipo;
DROP TABLE zz_lab;
DROP TABLE zz_precos;
COMMIT;
SET TERM ^ ;
/* Indexes were built on empty tables: give the optimizer real selectivities. */
EXECUTE BLOCK AS
DECLARE ix VARCHAR(63);
BEGIN
    FOR SELECT TRIM(rdb$index_name) FROM rdb$indices WHERE COALESCE(rdb$system_flag, 0) = 0 INTO :ix DO
        EXECUTE STATEMENT 'SET STATISTICS INDEX ' || ix;
END^
SET TERM ; ^
COMMIT;
SET HEADING OFF;
SELECT 'produtos ' || (SELECT COUNT(*) FROM produto)
    || ', apresentacoes ' || (SELECT COUNT(*) FROM apresentacao)
    || ', laboratorios ' || (SELECT COUNT(*) FROM laboratorio)
    || ', principios ativos ' || (SELECT COUNT(*) FROM sal)
    || ', similares ' || (SELECT COUNT(*) FROM "SIMILAR")
    || ', patologias ' || (SELECT COUNT(*) FROM patologia)
    || ', grupos ' || (SELECT COUNT(*) FROM grupo_acao_terapeutica)
    || ', subgrupos ' || (SELECT COUNT(*) FROM subgrupo_acao_terapeutica)
    || ', codigos de barras ' || (SELECT COUNT(*) FROM apresentacao_ean)
    || ', precos ' || (SELECT COUNT(*) FROM apresentacao_preco)
    FROM rdb$database;
EOF
}

create_sql() {
    printf "SET SQL DIALECT 3;\n"
    printf "CREATE DATABASE '%s' USER 'SYSDBA' PASSWORD '%s' PAGE_SIZE 16384 DEFAULT CHARACTER SET WIN1252 COLLATION WIN_PTBR;\n" \
        "$(sql_quote "$tmp")" "$(sql_quote "$password")"
    printf "COMMIT;\n"
}

load_sql() {
    printf "CONNECT '%s' USER 'SYSDBA' PASSWORD '%s';\n" "$(sql_quote "$tmp")" "$(sql_quote "$password")"
    cat "$contract"
    printf "\n"
    generator_sql
    # The price list the data come from: its edition and PMC columns (ICMS 0, 12 and 18 %).
    printf "INSERT INTO zz_precos VALUES (%d);\n" "$((every ? 100 : 60))"
    printf "INSERT INTO lista_preco (lis_arquivo, lis_edicao) VALUES ('exemplo', DATE '2026-12-08');\n"
    printf "INSERT INTO lista_aliquota VALUES (%s);\n" "1, '0', 0, 0" "2, '12', 12, 0" "3, '18', 18, 0"
    printf "COMMIT;\n"
    base_sql
    similar_seq_sql
    if ((nlabs > 40)); then
        printf "EXECUTE PROCEDURE zz_gera_labs(41, %d);\nCOMMIT;\n" "$nlabs"
    fi
    if ((nsimger > 0)); then
        printf "EXECUTE PROCEDURE zz_gera_similares(%d, %d);\nCOMMIT;\n" "$nsimger" "$nlabs"
    fi
    base_sql produtos
    printf "COMMIT;\n"
    local de ate
    for ((de = nfixed + 1; de <= products; de += batch)); do
        ate=$((de + batch - 1 < products ? de + batch - 1 : products))
        printf "EXECUTE PROCEDURE zz_gera_lote(%d, %d, %d, %d);\nCOMMIT;\n" "$de" "$ate" "$nlabs" "$nsimger"
    done
    cleanup_sql
}

# The hand-made products take the first codes; generated ones follow.
nfixed="$(base_data | awk '/^@/ { sec = $0; next } sec == "@PRODUTO" && NF { n++ } END { print n + 0 }')"
((products >= nfixed && products <= 2000000)) || die "--products must be between $nfixed and 2000000"

started=$SECONDS
mkdir -p "$outdir"
outdir="$(cd "$outdir" && pwd)"
password="${ZELQUIMO_DB_PASSWORD:-masterkey}"
final="$outdir/mxskin99.skn"
tmp="$outdir/.mxskin99.skn.$$.tmp"
trap 'rm -f "$tmp"' EXIT
rm -f "$tmp"

nlabs=$((40 + products / 500))                     # laboratories: the 40 base ones, then generated
nsimger=$((products >= 1000 ? products / 25 : 0)) # generated similar drugs, beside the base ones
batch=10000

run_isql() {
    local out
    out="$("$isql" -q -ch UTF8 -bail 2>&1)" || {
        printf "%s\n" "$out" >&2
        die "isql-fb failed; nothing written to $final"
    }
    printf "%s" "$out"
}

# gfix takes the login from the client's environment, never from its command
# line, where any user could read it.
run_gfix() {
    ISC_USER=SYSDBA ISC_PASSWORD="$password" "$gfix" "$@" "$tmp"
}

# The file is created first so that the load can run without forced writes
# (with them it takes about twice as long).
create_sql | run_isql >/dev/null
run_gfix -write async
summary="$(load_sql | run_isql)"
summary="$(printf "%s\n" "$summary" | sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' | grep -v '^$' | tail -n 1)"

run_gfix -write sync
# Shipped read-only: the engine then never rewrites the file, not even its header.
run_gfix -mode read_only
mv -f "$tmp" "$final"
cp -f "$skin" "$outdir/mxskin49.skn"
trap - EXIT
echo "mxskin99.skn: $summary ($(du -k "$final" | cut -f1) KB, $((SECONDS - started)) s)"
